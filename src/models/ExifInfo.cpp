/*
 * Turns the numeric camera fields into display texts and hashes a whole record. Aperture, bias and
 * focal length go through ExifNumbers::decimal. It rounds on the shortest decimal form the double
 * prints as, not on its binary value, so each text reads as the number the file meant. shutterText
 * prints its rounded reciprocal directly instead. summaryLine joins whichever of aperture, shutter
 * and ISO are present. The hash folds each optional field, with a presence flag, into one running
 * seed in declaration order.
 */
#include "models/ExifInfo.h"

#include <QHashFunctions>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace sorvela {

namespace ExifNumbers {

namespace {

// Adds one to the last digit of a run of decimal digits, carrying as far as needed.
void incrementDigits(std::string& digits) {
    // Walks from the last digit backwards: "199" becomes "200", while an all-nines run such as
    // "99" turns to "00" and then gains a leading one, giving "100".
    for (auto position = digits.rbegin(); position != digits.rend(); ++position) {
        if (*position != '9') {
            ++*position;
            return;
        }
        *position = '0';
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::optional<QString> decimal(double value, int fractionDigits) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The shortest fixed form that reads back as the same double: "0.35", not the
    // 0.34999999999999997... the binary value holds.
    std::array<char, 400> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    std::string text(buffer.data(), written.ptr);
    // The sign is set aside so that rounding works on the digits alone.
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.erase(text.begin());
    }
    const size_t point = text.find('.');
    std::string integer = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

    // A negative digit count is taken as zero, keeping only the whole part.
    const size_t kept = static_cast<size_t>(std::max(fractionDigits, 0));
    if (fraction.size() > kept) {
        const char next = fraction[kept];
        // True when a nonzero digit follows the first dropped one, so the value lies strictly
        // above the halfway point.
        const bool beyondHalf = fraction.find_first_not_of('0', kept + 1) != std::string::npos;
        // Whole part and kept fraction are joined into one digit run so a carry can cross the
        // point: with one digit kept, 9.96 gives "99", rounds up to "100", and splits back into
        // "10" and "0", printed as "10".
        std::string digits = integer + fraction.substr(0, kept);
        const bool lastIsOdd = ((digits.back() - '0') % 2) == 1;
        // Exact ties go to the even neighbour: 0.35 keeps "03", whose odd 3 rounds up to "04" and
        // reads 0.4, while 0.25 keeps "02" and stays 0.2.
        if (next > '5' || (next == '5' && (beyondHalf || lastIsOdd))) {
            incrementDigits(digits);
        }
        integer = digits.substr(0, digits.size() - kept);
        fraction = digits.substr(digits.size() - kept);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string result = integer;
    if (!fraction.empty()) {
        result += '.' + fraction;
    }
    // Rounding can leave only zeros, as -0.04 at one digit gives "0"; the minus is then dropped.
    if (result.find_first_not_of("0.") == std::string::npos) {
        negative = false;  // never "-0"
    }
    return QString::fromLatin1((negative ? "-" : "") + result);
}

}  // namespace ExifNumbers

std::optional<QString> ExifInfo::apertureText() const {
    if (!fNumber) {
        return std::nullopt;
    }
    const std::optional<QString> number = ExifNumbers::decimal(*fNumber, 1);
    if (!number) {
        return std::nullopt;
    }
    return QStringLiteral("\u0192/") + *number;
}

std::optional<QString> ExifInfo::shutterText() const {
    if (!exposureTime || !std::isfinite(*exposureTime) || *exposureTime <= 0) {
        return std::nullopt;
    }
    // Whole seconds and longer print as a decimal; the time is finite here, so decimal always
    // gives a text and the dereference holds.
    if (*exposureTime >= 1) {
        return *ExifNumbers::decimal(*exposureTime, 1) + u's';
    }
    // Half away from zero, as a shutter speed reads; the whole number is printed from the
    // double itself, so a reciprocal past the 64-bit range still gives digits.
    const double reciprocal = std::round(1.0 / *exposureTime);
    // Dividing 1.0 by a subnormal time can overflow to infinity.
    if (!std::isfinite(reciprocal)) {
        return std::nullopt;
    }
    std::array<char, 400> buffer{};
    // Precision 0 prints the rounded whole number with no point: 0.004 s gives "1/250s", and 0.3 s
    // gives 3.33, rounded to "1/3s".
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), reciprocal,
                                       std::chars_format::fixed, 0);
    return QStringLiteral("1/") + QString::fromLatin1(buffer.data(), written.ptr - buffer.data()) +
           u's';
}

std::optional<QString> ExifInfo::exposureBiasText() const {
    if (!exposureBias) {
        return std::nullopt;
    }
    const std::optional<QString> number = ExifNumbers::decimal(*exposureBias, 1);
    if (!number) {
        return std::nullopt;
    }
    // decimal never gives "-0", so a zero bias reads "0 EV" without a sign, and negatives already
    // carry their minus; 0.66 becomes "+0.7 EV".
    if (*number == u"0" || number->startsWith(u'-')) {
        return *number + QStringLiteral(" EV");
    }
    return u'+' + *number + QStringLiteral(" EV");
}

std::optional<QString> ExifInfo::focalLengthText() const {
    if (!focalLength) {
        return std::nullopt;
    }
    // Zero fraction digits round to whole millimetres with ties to even: 24.5 gives "24mm".
    const std::optional<QString> number = ExifNumbers::decimal(*focalLength, 0);
    if (!number) {
        return std::nullopt;
    }
    return *number + QStringLiteral("mm");
}

QString ExifInfo::summaryLine() const {
    QStringList parts;
    if (const auto aperture = apertureText()) {
        parts << *aperture;
    }
    if (const auto shutter = shutterText()) {
        parts << *shutter;
    }
    if (iso) {
        parts << QStringLiteral("ISO ") + QString::number(*iso);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

namespace {

template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    // The presence flag keeps an absent field from hashing like a present one, and chaining the
    // seed makes the field order count.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

}  // namespace

size_t qHash(const ExifInfo& info, size_t seed) {
    seed = hashOptional(info.cameraMake, seed);
    seed = hashOptional(info.cameraModel, seed);
    seed = hashOptional(info.lensModel, seed);
    seed = hashOptional(info.captureDate, seed);
    seed = hashOptional(info.fNumber, seed);
    seed = hashOptional(info.exposureTime, seed);
    seed = hashOptional(info.iso, seed);
    seed = hashOptional(info.focalLength, seed);
    seed = hashOptional(info.exposureBias, seed);
    seed = hashOptional(info.pixelWidth, seed);
    seed = hashOptional(info.pixelHeight, seed);
    return hashOptional(info.orientation, seed);
}

}  // namespace sorvela
