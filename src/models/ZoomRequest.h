#pragma once

namespace sorvela {

// A zoom command for the single-image view. The view carries out a request whose serial
// differs from the last one it carried out, so repeating a command with a new serial
// zooms again while an unchanged request is never carried out twice.
struct ZoomRequest {
    enum class Command { toggle, zoomIn, zoomOut, fit };

    Command command = Command::toggle;
    int serial = 0;

    bool operator==(const ZoomRequest&) const = default;
};

}  // namespace sorvela
