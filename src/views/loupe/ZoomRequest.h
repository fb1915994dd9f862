#pragma once

namespace sorvela {

// A zoom command for the loupe with its serial number; the zoomable view carries out
// each serial once.
struct ZoomRequest {
    enum class Command { toggle, zoomIn, zoomOut, fit };

    Command command = Command::toggle;
    int serial = 0;

    bool operator==(const ZoomRequest&) const = default;
};

}  // namespace sorvela
