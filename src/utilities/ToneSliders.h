#pragma once

namespace sorvela {

// The five tone sliders of a look, each as setting / 100 plus whatever other settings
// fold into it (a vivid profile and dehaze add to contrast and blacks).
struct ToneSliders {
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;

    // One channel value through the sliders, each step working on the result of the one
    // before. Not clamped: the look's transform clamps after its curves.
    double operator()(double x) const;
};

}  // namespace sorvela
