#pragma once

namespace sorvela {

// The zoom a zoomable image view reports to its host: the magnification it is at or
// moving to, in whole percent, and whether that is the fit.
struct ZoomState {
    int percent = 100;
    bool isAtFit = true;

    bool operator==(const ZoomState&) const = default;
};

}  // namespace sorvela
