/*
 * Provides the app's text helpers: translation under the Sorvela context, a placeholder filler for
 * translated patterns, and a byte-count formatter built on both. byteCount picks a decimal unit in
 * steps of 1000 and rounds to that unit's decimals, and number() trims trailing zeros.
 */
#include "platform/Texts.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace sorvela::Texts {

QString localized(const char* english) {
    return QCoreApplication::translate("Sorvela", english);
}

// Fills %@, %d and %lld with the arguments in order, and any other % stays as text. A placeholder
// past the last argument is dropped: format("%d of %d", {"3"}) gives "3 of ".
QString format(const QString& pattern, const QStringList& arguments) {
    QString result;
    result.reserve(pattern.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%') {
            const QStringView rest = QStringView(pattern).mid(i + 1);
            qsizetype length = 0;
            if (rest.startsWith(u"@") || rest.startsWith(u"d")) {
                length = 1;
            } else if (rest.startsWith(u"lld")) {
                length = 3;
            }
            if (length > 0) {
                if (next < arguments.size()) {
                    result += arguments[next];
                }
                // next counts every placeholder, including those past the arguments, so each later
                // placeholder still takes its own position.
                ++next;
                i += length;
                continue;
            }
        }
        result += pattern[i];
    }
    return result;
}

namespace {

// Trailing zeros of the fraction are dropped: "2 MB", not "2.0 MB".
QString number(double value, int decimals) {
    // The C locale makes '.' the decimal point that the trimming looks for: 2.50 becomes "2.5",
    // and 2.0 becomes "2".
    QString text = QLocale::c().toString(value, 'f', decimals);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0')) {
            text.chop(1);
        }
        if (text.endsWith(u'.')) {
            text.chop(1);
        }
    }
    return text;
}

}  // namespace

QString byteCount(qint64 bytes) {
    if (bytes == 0) {
        return localized("Zero KB");
    }
    // Negative counts keep their sign in the text; only the choice of singular, plural or unit
    // uses the magnitude.
    const qint64 magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude == 1) {
        return format(localized("%lld byte"), {QString::number(bytes)});
    }
    if (magnitude < 1000) {
        return format(localized("%lld bytes"), {QString::number(bytes)});
    }
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t index = 0;
    // Move up a unit when rounding would show 1000 of the current one.
    while (index + 1 < units.size()) {
        const double scale = std::pow(10.0, units[index].decimals);
        // fabs lets negative values climb the units the same way.
        if (std::fabs(std::round(value * scale) / scale) < 1000.0) {
            break;
        }
        value /= 1000.0;
        ++index;
    }
    // EB is the last unit, so the loop stops there however large the value.
    return number(value, units[index].decimals) + QLatin1Char(' ') + QLatin1String(units[index].name);
}

}  // namespace sorvela::Texts
