/*
 * Reads image properties through CardReads and turns them into ExifInfo fields for quick display,
 * or into titled sections of text rows for a detailed view. exif() answers from a lock-guarded
 * cache when it can; otherwise it reads on the shared executor and caches successful reads.
 * detailedMetadata reads afresh on each call. A number or text field is taken only when its
 * variant type fits and it converts without loss, so a value of the wrong kind leaves the field
 * empty rather than wrong. describe and humanize turn any property value and key into display
 * text, and sections orders the blocks by a fixed rank and the rows by composed label.
 */
#include "services/MetadataService.h"

#include "models/MediaKind.h"
#include "platform/TaskExecutor.h"
#include "platform/reading/CardReads.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sorvela {

namespace {

// The fewest digits that read back as the same number ("0.009997", not
// "0.009997000000000001"), laid out as printf's %g would: plain up to sixteen digits
// before the point and four zeros after it, with an exponent beyond that. A float keeps
// to the digits of a float.
template <class Number>
QString shortestText(Number value) {
    // Infinities and NaN have no digits to shorten and go to QString::number.
    if (!std::isfinite(value)) {
        return QString::number(double(value));
    }
    char scientific[64];
    // Scientific to_chars without a precision gives the shortest digits that read back as the same
    // value. For example 0.009997 gives "9.997e-03", exponent -3.
    const auto written =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    // to_chars writes no terminating NUL, so the exponent is read within what it wrote.
    const char* mark = std::find(scientific, written.ptr, 'e');
    int exponent = 0;
    if (mark != written.ptr) {
        const char* digits = mark + 1;
        // from_chars accepts a leading '-' but not '+', so a plus sign is skipped first.
        if (digits != written.ptr && *digits == '+') {
            ++digits;
        }
        std::from_chars(digits, written.ptr, exponent);
    }
    // Exponents -4 to 15 print in plain form, so the -3 of the example is printed through the
    // fixed path as "0.009997". 1e20 stays "1e+20".
    if (exponent < -4 || exponent >= 16) {
        return QString::fromLatin1(scientific, written.ptr - scientific);
    }
    char fixed[64];
    // Fixed to_chars without a precision is also shortest round-trip, so the plain form keeps the
    // same digits.
    const auto plain = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
    return QString::fromLatin1(fixed, plain.ptr - fixed);
}

// White space, line breaks and control or format characters.
bool isTrimmed(char32_t c) {
    // QChar::isSpace covers Unicode spaces as well as ASCII ones.
    if (QChar::isSpace(c)) {
        return true;
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString trimmed(const QString& text) {
    // Trims by code point, so a character outside the basic plane is tested whole, not as two
    // surrogate halves.
    const QList<uint> codes = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = codes.size();
    while (start < end && isTrimmed(codes[start])) {
        ++start;
    }
    while (end > start && isTrimmed(codes[end - 1])) {
        --end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()) + start,
                             end - start);
}

bool isInteger(const QVariant& value) {
    // Only the four integer types count. Bool and the char types are left out, so a flag never
    // passes as a number.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isFloating(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// 2^63 as a double: the first value past the signed 64-bit range.
constexpr double twoToThe63 = 9223372036854775808.0;

// A number as a 64-bit integer only when it converts without loss.
std::optional<qint64> exactInteger(const QVariant& value) {
    if (value.typeId() == QMetaType::ULongLong) {
        const qulonglong number = value.toULongLong();
        // Values from 2^63 up have no qint64 form and are refused.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    if (isInteger(value)) {
        return value.toLongLong();
    }
    if (isFloating(value)) {
        const double number = value.toDouble();
        // -2^63 fits exactly and passes, while 2^63 and any fractional value such as 2.5 are
        // refused. The range test comes before the cast because casting an out-of-range double is
        // undefined.
        if (!std::isfinite(number) || number < -twoToThe63 || number >= twoToThe63 ||
            std::trunc(number) != number) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    return std::nullopt;
}

// A number as a double only when it converts without loss.
std::optional<double> exactDouble(const QVariant& value) {
    // Floats widen to double exactly, so they pass unchecked.
    if (isFloating(value)) {
        return value.toDouble();
    }
    if (value.typeId() == QMetaType::ULongLong) {
        const qulonglong number = value.toULongLong();
        const double converted = static_cast<double>(number);
        // Values near the top round up to 2^64, which is checked before the cast back because that
        // cast would be undefined. Otherwise the round trip must give the same number: 2^53 + 1
        // converts to 2^53 and is refused.
        if (converted >= 2 * twoToThe63 || static_cast<qulonglong>(converted) != number) {
            return std::nullopt;
        }
        return converted;
    }
    if (isInteger(value)) {
        const qint64 number = value.toLongLong();
        const double converted = static_cast<double>(number);
        // The same rule for signed values. Near the maximum a value rounds up to 2^63, which is
        // caught before casting back.
        if (converted >= twoToThe63 || static_cast<qint64>(converted) != number) {
            return std::nullopt;
        }
        return converted;
    }
    return std::nullopt;
}

std::optional<QString> trimmedText(const QVariant& value) {
    // Only a real string is text; a number never turns into one here.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return trimmed(value.toString());
}

QVariantMap block(const QVariantMap& properties, const char* name) {
    const QVariant value = properties.value(QLatin1String(name));
    // A missing block, or one that isn't a map, gives an empty map. Its lookups then yield invalid
    // variants, and every field read from them comes out empty.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// The first rating, and only if every element is an exact integer. [100, 200] gives 100, [100,
// "a"] gives none, and an empty list gives none.
std::optional<qint64> firstIso(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    const QVariantList list = value.toList();
    if (list.isEmpty()) {
        return std::nullopt;
    }
    for (const QVariant& element : list) {
        if (!exactInteger(element)) {
            return std::nullopt;
        }
    }
    return exactInteger(list.first());
}

// A decimal integer: an optional sign and ASCII digits only; none on overflow.
std::optional<qint64> decimalInteger(QStringView piece) {
    qsizetype index = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        negative = piece[0] == u'-';
        index = 1;
    }
    // A lone sign, or empty text, is no number.
    if (index == piece.size()) {
        return std::nullopt;
    }
    qint64 magnitude = 0;
    for (; index < piece.size(); ++index) {
        const char16_t c = piece[index].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Checks whether magnitude * 10 + digit would pass the maximum. For "-9223372036854775808"
        // the last step has magnitude 922337203685477580 and digit 8, which trips the check; being
        // negative and final, it returns the minimum.
        if (magnitude > (std::numeric_limits<qint64>::max() - digit) / 10) {
            // One more than the maximum is the minimum, reachable only when negative.
            if (negative && magnitude == std::numeric_limits<qint64>::max() / 10 &&
                digit == 8 && index == piece.size() - 1) {
                return std::numeric_limits<qint64>::min();
            }
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negation is safe here, since the magnitude never exceeds the maximum.
    return negative ? -magnitude : magnitude;
}

// Code point order of the canonically composed labels.
bool labelLess(const MetadataSection::Row& a, const MetadataSection::Row& b) {
    // Normalizing first makes a label sort the same whether its accents come composed or
    // decomposed.
    const QList<uint> left = a.label.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.label.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

// Strips braces at both ends only, so "{Exif}" becomes "Exif".
QString titleOfBlock(const QString& name) {
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name[start] == u'{' || name[start] == u'}')) {
        ++start;
    }
    while (end > start && (name[end - 1] == u'{' || name[end - 1] == u'}')) {
        --end;
    }
    return name.mid(start, end - start);
}

}  // namespace

MetadataService& MetadataService::shared() {
    static MetadataService* instance = new MetadataService();  // lives for the process
    return *instance;
}

QFuture<std::optional<ExifInfo>> MetadataService::exif(const QString& url,
                                                       std::stop_token token) {
    // A cache hit gives a ready future and starts no task.
    if (std::optional<ExifInfo> cached = cachedExif(url)) {
        return QtFuture::makeReadyFuture(cached);
    }
    return TaskExecutor::shared().run(
        TaskPriority::userInitiated,
        [this, url] {
            std::optional<ExifInfo> info = readExif(url);
            // Only successful reads are cached, so a file that gave nothing is read again on the
            // next call. Two misses for one path both read, and the later insert replaces the
            // earlier.
            if (info) {
                cache_.withLock([&](QHash<QString, ExifInfo>& cache) { cache.insert(url, *info); });
            }
            return info;
        },
        std::move(token));
}

std::optional<ExifInfo> MetadataService::cachedExif(const QString& url) const {
    // Hands back a copy taken under the lock, so the caller never holds a reference into the
    // shared table.
    return cache_.withLock([&](const QHash<QString, ExifInfo>& cache) -> std::optional<ExifInfo> {
        const auto found = cache.constFind(url);
        if (found == cache.constEnd()) {
            return std::nullopt;
        }
        return *found;
    });
}

void MetadataService::removeAll() {
    QHash<QString, ExifInfo> emptied;
    cache_.withLock([&](QHash<QString, ExifInfo>& cache) { cache.swap(emptied); });
    // `emptied` is freed here, outside the lock.
}

// Not cached. The RAW flag comes from the extension alone, and a failed read gives no sections.
QFuture<QList<MetadataSection>> MetadataService::detailedMetadata(const QString& url,
                                                                  std::stop_token token) {
    return TaskExecutor::shared().run(
        TaskPriority::userInitiated,
        [url] {
            const std::optional<MediaKind> kind = MediaKinds::ofPath(url);
            const std::optional<QVariantMap> properties =
                CardReads::properties(url, kind == MediaKind::raw);
            return properties ? sections(*properties) : QList<MetadataSection>();
        },
        std::move(token));
}

std::optional<ExifInfo> MetadataService::readExif(const QString& url) {
    const std::optional<MediaKind> kind = MediaKinds::ofPath(url);
    // Unknown extensions and videos give none without touching the file.
    if (!kind || *kind == MediaKind::video) {
        return std::nullopt;
    }
    const std::optional<QVariantMap> properties =
        CardReads::properties(url, *kind == MediaKind::raw);
    if (!properties) {
        return std::nullopt;
    }
    return exifFromProperties(*properties);
}

ExifInfo MetadataService::exifFromProperties(const QVariantMap& properties) {
    // Each block is read as a map; absent blocks leave their fields empty.
    const QVariantMap exif = block(properties, "{Exif}");
    const QVariantMap tiff = block(properties, "{TIFF}");
    const QVariantMap aux = block(properties, "{ExifAux}");
    const QString lensModel = QStringLiteral("LensModel");

    ExifInfo info;
    info.cameraMake = trimmedText(tiff.value(QStringLiteral("Make")));
    info.cameraModel = trimmedText(tiff.value(QStringLiteral("Model")));
    // An Exif entry of the wrong kind still hides the auxiliary one.
    info.lensModel = exif.contains(lensModel) ? trimmedText(exif.value(lensModel))
                                              : trimmedText(aux.value(lensModel));
    if (const std::optional<QString> date =
            trimmedText(exif.value(QStringLiteral("DateTimeOriginal")))) {
        info.captureDate = parseExifDate(*date);
    }
    info.fNumber = exactDouble(exif.value(QStringLiteral("FNumber")));
    info.exposureTime = exactDouble(exif.value(QStringLiteral("ExposureTime")));
    info.iso = firstIso(exif.value(QStringLiteral("ISOSpeedRatings")));
    info.focalLength = exactDouble(exif.value(QStringLiteral("FocalLength")));
    info.exposureBias = exactDouble(exif.value(QStringLiteral("ExposureBiasValue")));
    // Pixel size and orientation sit at the top level of the properties, not inside a block.
    info.pixelWidth = exactInteger(properties.value(QStringLiteral("PixelWidth")));
    info.pixelHeight = exactInteger(properties.value(QStringLiteral("PixelHeight")));
    info.orientation = exactInteger(properties.value(QStringLiteral("Orientation")));
    return info;
}

// Splits on ':' and ' ' and keeps each piece that is a decimal integer. Empty pieces from doubled
// separators and pieces that aren't numbers are dropped, and only the first six numbers are used,
// as year, month, day, hour, minute and second.
std::optional<QDateTime> MetadataService::parseExifDate(const QString& text) {
    QList<qint64> numbers;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u':' && text[i] != u' ') {
            continue;
        }
        if (i > start) {
            if (const std::optional<qint64> number =
                    decimalInteger(QStringView(text).sliced(start, i - start))) {
                numbers.append(*number);
            }
        }
        start = i + 1;
    }
    if (numbers.size() < 6) {
        return std::nullopt;
    }
    // QDate and QTime take int, so larger values are refused before the casts.
    for (qsizetype i = 0; i < 6; ++i) {
        if (numbers[i] < std::numeric_limits<int>::min() ||
            numbers[i] > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    // Out-of-range parts (the all-zero placeholder date, month 13) give no date.
    const QDate date(static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                     static_cast<int>(numbers[2]));
    const QTime time(static_cast<int>(numbers[3]), static_cast<int>(numbers[4]),
                     static_cast<int>(numbers[5]));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The text carries no zone, so it is read as local time.
    const QDateTime result(date, time, Qt::LocalTime);
    if (result.isValid()) {
        return result;
    }
    // A wall-clock time the clocks skipped (02:30 on the night they spring forward) still
    // names a moment: read with the offset that held before the change, it lands as far
    // past the gap as it lies into it (03:30), as the system calendar reads it.
    const int offsetBefore = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
    // Worked through: if the offset before the change is +3600, 02:30 taken as UTC minus 3600
    // seconds is 01:30 UTC. Under the new +7200 offset that shows as 03:30.
    const QDateTime skipped =
        QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
    return skipped.isValid() ? std::optional<QDateTime>(skipped) : std::nullopt;
}

// Turns any property value into display text, recursing through lists and maps. Booleans become
// "1" or "0", maps become "{key = value; ...}" in key order, byte arrays become spaced hex inside
// angle brackets, and dates become ISO text.
QString MetadataService::describe(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            QStringList parts;
            for (const QVariant& element : value.toList()) {
                parts << describe(element);
            }
            return parts.join(QStringLiteral(", "));
        }
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::Int:
        case QMetaType::LongLong:
            return QString::number(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return QString::number(value.toULongLong());
        case QMetaType::Double:
            return shortestText(value.toDouble());
        case QMetaType::Float:
            return shortestText(value.toFloat());
        case QMetaType::QString:
            return trimmed(value.toString());
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            QStringList parts;
            for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry) {
                parts << entry.key() + QStringLiteral(" = ") + describe(entry.value());
            }
            return u'{' + parts.join(QStringLiteral("; ")) + u'}';
        }
        case QMetaType::QByteArray:
            return u'<' + QString::fromLatin1(value.toByteArray().toHex(' ')) + u'>';
        case QMetaType::QDateTime:
            return value.toDateTime().toString(Qt::ISODate);
        default:
            return value.toString();
    }
}

// Puts a space before an upper-case letter that follows a lower-case letter or a digit.
// "ExposureBiasValue" becomes "Exposure Bias Value", "ISOSpeedRatings" becomes "ISOSpeed Ratings",
// and "FNumber" stays as it is.
QString MetadataService::humanize(const QString& name) {
    const QList<uint> codes = name.toUcs4();
    QString words;
    words.reserve(name.size() + 8);
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        if (i > 0 && QChar::isUpper(c)) {
            const char32_t before = codes[i - 1];
            if (QChar::isLower(before) || QChar::isNumber(before)) {
                words += u' ';
            }
        }
        words += QString::fromUcs4(&c, 1);
    }
    return words;
}

int MetadataService::sectionOrder(const QString& title) {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QHash<QString, int>& order = *new QHash<QString, int>{
        {"Exif", 0}, {"TIFF", 1}, {"ExifAux", 2}, {"GPS", 3}, {"IPTC", 4}};
    // Unknown blocks rank 99, after the listed ones.
    return order.value(title, 99);
}

// Every map-valued entry that isn't empty becomes a section titled by its unbraced key. Every
// other entry becomes a row of a leading "Image" section. Rows are sorted by composed label.
QList<MetadataSection> MetadataService::sections(const QVariantMap& properties) {
    QList<MetadataSection::Row> general;
    QList<MetadataSection> result;
    for (auto entry = properties.constBegin(); entry != properties.constEnd(); ++entry) {
        if (entry.value().typeId() == QMetaType::QVariantMap) {
            const QVariantMap nested = entry.value().toMap();
            if (nested.isEmpty()) {
                continue;
            }
            MetadataSection section{titleOfBlock(entry.key()), {}};
            for (auto row = nested.constBegin(); row != nested.constEnd(); ++row) {
                section.rows.append({humanize(row.key()), describe(row.value())});
            }
            std::stable_sort(section.rows.begin(), section.rows.end(), labelLess);
            result.append(section);
        } else {
            general.append({humanize(entry.key()), describe(entry.value())});
        }
    }
    // A stable sort, so blocks of equal rank, such as the unknown ones, keep the key order the map
    // iterates in.
    std::stable_sort(result.begin(), result.end(),
                     [](const MetadataSection& a, const MetadataSection& b) {
                         return sectionOrder(a.title) < sectionOrder(b.title);
                     });
    if (!general.isEmpty()) {
        std::stable_sort(general.begin(), general.end(), labelLess);
        // Prepended after the sort, so "Image" always comes first, whatever rank its title would
        // have.
        result.prepend(MetadataSection{QStringLiteral("Image"), general});
    }
    return result;
}

}  // namespace sorvela
