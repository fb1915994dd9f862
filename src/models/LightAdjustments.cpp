/*
 * Implements the slider table (keys, titles, ranges and steps) and the rules for a set of slider
 * values. set is the one place values enter: fromJson sends each number through it, so loaded
 * edits are clamped and thresholded exactly like slider edits. toJson writes back only what set
 * stored. format applies the same threshold for display, so a value the set would drop reads as
 * zero.
 */
#include "models/LightAdjustments.h"

#include "platform/Texts.h"

#include <locale.h>
#include <cmath>
#include <cstdio>

namespace sorvela {

namespace {

using Slider = LightAdjustments::Slider;

bool isExposure(Slider slider) {
    return slider == Slider::exposure;
}

// printf in the POSIX locale: Qt adopts the user's locale at start-up, which would turn
// "+0.35" into "+0,35" for some users.
QString posixFormat(const char* pattern, double value) {
    // The C locale is created once and kept. uselocale swaps it in for the calling thread only,
    // leaving other threads' locales alone, and the previous locale is restored right after
    // printing.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = uselocale(posix);
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    uselocale(previous);
    return QString::fromLatin1(text);
}

}  // namespace

QString LightAdjustments::rawValue(Slider slider) {
    switch (slider) {
        case Slider::exposure:
            return QStringLiteral("exposure");
        case Slider::contrast:
            return QStringLiteral("contrast");
        case Slider::highlights:
            return QStringLiteral("highlights");
        case Slider::shadows:
            return QStringLiteral("shadows");
        case Slider::whites:
            return QStringLiteral("whites");
        case Slider::blacks:
            return QStringLiteral("blacks");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

std::optional<Slider> LightAdjustments::sliderFromRawValue(const QString& rawValue) {
    for (Slider slider : allSliders) {
        if (LightAdjustments::rawValue(slider) == rawValue) {
            return slider;
        }
    }
    return std::nullopt;
}

QString LightAdjustments::title(Slider slider) {
    switch (slider) {
        case Slider::exposure:
            return Texts::localized("Exposure");
        case Slider::contrast:
            return Texts::localized("Contrast");
        case Slider::highlights:
            return Texts::localized("Highlights");
        case Slider::shadows:
            return Texts::localized("Shadows");
        case Slider::whites:
            return Texts::localized("Whites");
        case Slider::blacks:
            return Texts::localized("Blacks");
    }
    return {};
}

LightAdjustments::Range LightAdjustments::range(Slider slider) {
    // Exposure spans -5 to 5 in steps of 0.01; the other five sliders span -100 to 100 in whole
    // steps.
    return isExposure(slider) ? Range{-5, 5} : Range{-100, 100};
}

double LightAdjustments::step(Slider slider) {
    return isExposure(slider) ? 0.01 : 1;
}

double LightAdjustments::threshold(Slider slider) {
    return isExposure(slider) ? 0.005 : 0.5;
}

QString LightAdjustments::format(Slider slider, double value) {
    const bool exposure = isExposure(slider);
    // Written as a negated >= so that NaN, which fails every comparison, also reads as zero:
    // exposure 0.004 gives "0.00", 0.35 gives "+0.35", and contrast 25 gives "+25".
    if (!(std::fabs(value) >= threshold(slider))) {
        return exposure ? QStringLiteral("0.00") : QStringLiteral("0");
    }
    return posixFormat(exposure ? "%+.2f" : "%+.0f", value);
}

double LightAdjustments::operator[](Slider slider) const {
    const auto found = values_.find(slider);
    // A missing entry reads as 0, matching the rule that near-zero values are never stored.
    return found == values_.end() ? 0 : found->second;
}

void LightAdjustments::set(Slider slider, double value) {
    if (!std::isfinite(value)) {
        return;
    }
    const Range bounds = range(slider);
    // Out-of-range values are pinned to the nearest bound: exposure 7 stores 5, and contrast -250
    // stores -100.
    const double clamped = value < bounds.lower   ? bounds.lower
                           : value > bounds.upper ? bounds.upper
                                                  : value;
    // Erasing rather than storing a near-zero value keeps an untouched slider and one moved back
    // to zero equal; exposure 0.004 removes its entry.
    if (std::fabs(clamped) < threshold(slider)) {
        values_.erase(slider);
    } else {
        values_[slider] = clamped;
    }
}

QJsonObject LightAdjustments::toJson() const {
    QJsonObject object;
    for (const auto& [slider, value] : values_) {
        object.insert(rawValue(slider), value);
    }
    return object;
}

std::optional<LightAdjustments> LightAdjustments::fromJson(const QJsonValue& json, QString* error) {
    if (!json.isObject()) {
        if (error) {
            *error = QStringLiteral("Expected an object of slider values.");
        }
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    LightAdjustments adjustments;
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        // One non-number anywhere fails the whole object, even under a key that no slider uses.
        if (!entry.value().isDouble()) {
            if (error) {
                *error = QStringLiteral("Expected a number under \"%1\".").arg(entry.key());
            }
            return std::nullopt;
        }
        // Unknown keys are skipped, and known ones still pass through set's clamping and
        // threshold.
        if (const auto slider = sliderFromRawValue(entry.key())) {
            adjustments.set(*slider, entry.value().toDouble());
        }
    }
    return adjustments;
}

size_t qHash(LightAdjustments::Slider slider, size_t seed) {
    // Hashes the slider by its key text, not its enum value.
    return qHash(LightAdjustments::rawValue(slider), seed);
}

size_t qHash(const LightAdjustments& adjustments, size_t seed) {
    // Entries are visited in slider order, so equal sets hash alike.
    size_t hash = seed;
    for (const auto& [slider, value] : adjustments.values()) {
        hash = qHashMulti(hash, slider, value);
    }
    return hash;
}

}  // namespace sorvela
