#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace sorvela {

// The short camera summary of one photo. Every field is absent when the file does not
// provide it. The texts are for display and always use one fixed number style (point
// as decimal separator, no grouping, "-" as minus), whatever the user's locale, since
// camera settings read the same everywhere.
struct ExifInfo {
    std::optional<QString> cameraMake = std::nullopt;
    std::optional<QString> cameraModel = std::nullopt;
    std::optional<QString> lensModel = std::nullopt;
    std::optional<QDateTime> captureDate = std::nullopt;
    std::optional<double> fNumber = std::nullopt;       // 2.8 means f/2.8
    std::optional<double> exposureTime = std::nullopt;  // seconds
    std::optional<qint64> iso = std::nullopt;
    std::optional<double> focalLength = std::nullopt;   // millimetres
    std::optional<double> exposureBias = std::nullopt;  // EV
    std::optional<qint64> pixelWidth = std::nullopt;
    std::optional<qint64> pixelHeight = std::nullopt;
    std::optional<qint64> orientation = std::nullopt;   // EXIF code as stored

    // "ƒ/2.8"; absent without an f-number (or for one that is not a finite number).
    std::optional<QString> apertureText() const;
    // "1/250s", "2.5s"; absent when the time is absent, zero, negative or not finite.
    std::optional<QString> shutterText() const;
    // "+0.7 EV", "-1 EV", "0 EV".
    std::optional<QString> exposureBiasText() const;
    // "35mm".
    std::optional<QString> focalLengthText() const;
    // Aperture, shutter and ISO joined by " · "; empty when none is known.
    QString summaryLine() const;

    bool operator==(const ExifInfo&) const = default;
};

size_t qHash(const ExifInfo& info, size_t seed = 0);

namespace ExifNumbers {

// `value` with at most `fractionDigits` digits after the point and no trailing zeros,
// rounded half to even on the value's shortest decimal form (so 0.35 gives 0.4, as the
// number reads, where printf would give 0.3). Absent for a value that is not finite.
std::optional<QString> decimal(double value, int fractionDigits);

}  // namespace ExifNumbers
}  // namespace sorvela
