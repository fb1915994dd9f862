#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <map>
#include <optional>

namespace sorvela {

// The six light sliders of one photo. Every write clamps to the slider's range and drops a
// value closer to zero than half a step, so an empty set means all sliders at zero and two
// sets that look alike compare equal.
class LightAdjustments {
public:
    enum class Slider { exposure, contrast, highlights, shadows, whites, blacks };

    static constexpr std::array<Slider, 6> allSliders = {Slider::exposure,   Slider::contrast,
                                                         Slider::highlights, Slider::shadows,
                                                         Slider::whites,     Slider::blacks};

    struct Range {
        double lower;
        double upper;
    };

    // The JSON key, equal to the case name.
    static QString rawValue(Slider slider);
    static std::optional<Slider> sliderFromRawValue(const QString& rawValue);
    static QString title(Slider slider);
    static Range range(Slider slider);
    static double step(Slider slider);
    // Half a step: values whose magnitude is below it are not stored.
    static double threshold(Slider slider);
    // The text beside the slider: "+0.35" or "-1.20" for exposure, "+25" for the others,
    // "0.00" or "0" for a value too small to be stored.
    static QString format(Slider slider, double value);

    // The stored value, 0 when the slider has none.
    double operator[](Slider slider) const;
    // Clamps to the range and stores, or removes the entry when the result is below the
    // threshold. A value that is not finite is refused and leaves the set unchanged, so
    // a faulty computation never reaches the saved edits.
    void set(Slider slider, double value);

    const std::map<Slider, double>& values() const { return values_; }
    bool isEmpty() const { return values_.empty(); }

    // {"exposure": 0.35, "shadows": 20}: only stored sliders, keyed by raw value.
    QJsonObject toJson() const;
    // Reads an object of text keys and numbers; unknown keys are skipped and each number
    // goes through the write rules. Anything but an object of numbers fails, with the
    // reason in `error`.
    static std::optional<LightAdjustments> fromJson(const QJsonValue& json,
                                                    QString* error = nullptr);

    bool operator==(const LightAdjustments&) const = default;

private:
    std::map<Slider, double> values_;
};

size_t qHash(LightAdjustments::Slider slider, size_t seed = 0);
size_t qHash(const LightAdjustments& adjustments, size_t seed = 0);

}  // namespace sorvela
