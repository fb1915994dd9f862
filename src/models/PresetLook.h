#pragma once

#include "models/PresetValue.h"
#include "models/RGBColor.h"
#include "utilities/ParametricCurve.h"
#include "utilities/PointCurve.h"
#include "utilities/ToneSliders.h"

#include <array>
#include <optional>
#include <span>

namespace sorvela {

// Everything a develop preset does to a photo, compiled once from its settings: the
// parameters of a per-colour transform (`apply`) and of the spatial effects the renderer
// draws (clarity, texture, vignette, grain). Immutable once made; any number of threads may
// read one look and call `apply` at once.
class PresetLook {
public:
    static constexpr size_t bandCount = 8;
    // One value per colour band, in the order of `hueNames`.
    using BandValues = std::array<double, bandCount>;

    struct Vignette {
        double amount = 0;  // setting / 100, never zero
        double midpoint = 0;
        double feather = 0;
        bool operator==(const Vignette&) const = default;
    };

    struct Grain {
        double amount = 0;  // setting / 100, above zero
        double size = 0;
        bool operator==(const Grain&) const = default;
    };

    // One colour-grading wheel.
    struct Grade {
        enum class Range { shadows, midtones, highlights, global };
        Range range = Range::global;
        // The hue's colour minus its own luma, so its luma-weighted sum is about zero.
        RGBColor tint;
        double saturation = 0;
        double luminance = 0;
        bool operator==(const Grade&) const = default;
    };

    static constexpr std::array<const char*, bandCount> hueNames = {
        "Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
    // Hue centres of the bands in degrees; not evenly spaced.
    static constexpr BandValues hueCenters = {0, 30, 60, 120, 180, 240, 270, 300};
    // The 125 test colours of the identity test: the levels 0, 0.2, 0.45, 0.7 and 1 in
    // every combination, red varying slowest and blue fastest.
    static const std::array<RGBColor, 125>& samples();

    // The look of empty settings: it changes nothing.
    PresetLook();
    // Compiles the settings of a preset (keys as Lightroom and Camera Raw spell them).
    // Missing keys, values of another case and numbers that are not finite take their
    // defaults; numbers are otherwise not clamped to their usual ranges.
    explicit PresetLook(const PresetSettings& settings);

    // Maps one display-encoded colour through every per-colour step of the look. The
    // result always lies within 0 … 1.
    RGBColor apply(RGBColor color) const;

    static HSVColor hsv(RGBColor color);
    static RGBColor rgb(double hue, double saturation, double value);
    // The weights of the eight bands for a hue in degrees: at most two are non-zero and
    // they sum to 1.
    static BandValues hueWeights(double hue);

    // True when `apply` moves no test colour by half an 8-bit level or more.
    bool passesIdentityTest() const;

    bool isMonochrome() const { return isMonochrome_; }
    double clarity() const { return clarity_; }
    double texture() const { return texture_; }
    const std::optional<Vignette>& vignette() const { return vignette_; }
    const std::optional<Grain>& grain() const { return grain_; }
    // True when the look changes no colour visibly and has no spatial effect.
    bool isIdentity() const { return isIdentity_; }
    RGBColor linearGain() const { return linearGain_; }
    double contrast() const { return tone_.contrast; }
    double highlights() const { return tone_.highlights; }
    double shadows() const { return tone_.shadows; }
    double whites() const { return tone_.whites; }
    double blacks() const { return tone_.blacks; }
    const ToneSliders& tone() const { return tone_; }
    const ParametricCurve& parametric() const { return parametric_; }
    const PointCurve& master() const { return master_; }
    const PointCurve& red() const { return red_; }
    const PointCurve& green() const { return green_; }
    const PointCurve& blue() const { return blue_; }
    const BandValues& grayMix() const { return grayMix_; }
    const BandValues& hueShift() const { return hueShift_; }
    const BandValues& saturationShift() const { return saturationShift_; }
    const BandValues& luminanceShift() const { return luminanceShift_; }
    bool hasHSL() const { return hasHSL_; }
    double saturation() const { return saturation_; }
    double vibrance() const { return vibrance_; }
    std::span<const Grade> grades() const { return {grades_.data(), gradeCount_}; }
    double gradeBalance() const { return gradeBalance_; }
    double gradeBlending() const { return gradeBlending_; }

private:
    RGBColor adjustHSL(RGBColor color) const;
    RGBColor applyGrades(RGBColor color) const;
    void readColorGrades(const PresetSettings& settings);

    bool isMonochrome_ = false;
    double clarity_ = 0;
    double texture_ = 0;
    std::optional<Vignette> vignette_;
    std::optional<Grain> grain_;
    bool isIdentity_ = true;
    RGBColor linearGain_{1, 1, 1};
    ToneSliders tone_;
    ParametricCurve parametric_;
    PointCurve master_;
    PointCurve red_;
    PointCurve green_;
    PointCurve blue_;
    BandValues grayMix_{};
    BandValues hueShift_{};
    BandValues saturationShift_{};
    BandValues luminanceShift_{};
    bool hasHSL_ = false;
    double saturation_ = 1;
    double vibrance_ = 0;
    // At most one grade per tonal range; a fixed array keeps `apply` free of allocation.
    std::array<Grade, 4> grades_{};
    size_t gradeCount_ = 0;
    double gradeBalance_ = 0;
    double gradeBlending_ = 0.5;
};

}  // namespace sorvela
