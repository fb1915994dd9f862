#pragma once

namespace sorvela {

// A colour as the look transform sees it: display-encoded sRGB components, normally 0 … 1.
// Also used for per-channel factors such as a look's gain.
struct RGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RGBColor&) const = default;
};

// Hue in degrees, saturation and value in 0 … 1.
struct HSVColor {
    double hue = 0;
    double saturation = 0;
    double value = 0;

    bool operator==(const HSVColor&) const = default;
};

}  // namespace sorvela
