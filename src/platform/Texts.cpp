#include "platform/Texts.h"

#include <QLocale>

#include <array>
#include <cmath>
#include <functional>

namespace sorvela::Texts {

QString localized(const char* english) {
    return QCoreApplication::translate("Sorvela", english);
}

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

bool isPatternLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A piece of a date or time pattern: a field (a run of one letter), quoted text, or the
// punctuation between them.
struct PatternPiece {
    enum class Kind { field, quoted, separator };
    Kind kind;
    QString text;
};

QList<PatternPiece> patternPieces(const QString& pattern) {
    QList<PatternPiece> pieces;
    qsizetype start = 0;
    while (start < pattern.size()) {
        const QChar first = pattern[start];
        qsizetype end = start + 1;
        PatternPiece::Kind kind = PatternPiece::Kind::separator;
        if (first == u'\'') {
            kind = PatternPiece::Kind::quoted;
            // Up to the closing quote; two quotes in a row stand for one.
            while (end < pattern.size()) {
                if (pattern[end] != u'\'') {
                    ++end;
                } else if (end + 1 < pattern.size() && pattern[end + 1] == u'\'') {
                    end += 2;
                } else {
                    ++end;
                    break;
                }
            }
        } else if (isPatternLetter(first)) {
            kind = PatternPiece::Kind::field;
            while (end < pattern.size() && pattern[end] == first) {
                ++end;
            }
        } else {
            while (end < pattern.size() && pattern[end] != u'\'' &&
                   !isPatternLetter(pattern[end])) {
                ++end;
            }
        }
        pieces.append({kind, pattern.mid(start, end - start)});
        start = end;
    }
    return pieces;
}

// Spaces, and commas as the scripts write them.
bool isSeparatorSpace(QChar c) {
    return c.isSpace() || c == u',' || c == u'\u060C' || c == u'\u3001' || c == u'\uFF0C';
}

// Drops the fields `isUnwanted` picks along with the punctuation that only set them off:
// the ", " after a leading weekday, the space before a trailing zone, the "()" around one.
QList<PatternPiece> withoutFields(const QList<PatternPiece>& pieces,
                                  const std::function<bool(const QString&)>& isUnwanted) {
    QList<PatternPiece> kept;
    for (const PatternPiece& piece : pieces) {
        if (piece.kind == PatternPiece::Kind::field && isUnwanted(piece.text)) {
            continue;
        }
        if (piece.kind == PatternPiece::Kind::separator && !kept.isEmpty() &&
            kept.last().kind == PatternPiece::Kind::separator) {
            kept.last().text += piece.text;
            kept.last().text.replace(QStringLiteral("()"), QString());
            continue;
        }
        kept.append(piece);
    }
    if (!kept.isEmpty() && kept.first().kind == PatternPiece::Kind::separator) {
        QString& text = kept.first().text;
        while (!text.isEmpty() && isSeparatorSpace(text.front())) {
            text.remove(0, 1);
        }
    }
    if (!kept.isEmpty() && kept.last().kind == PatternPiece::Kind::separator) {
        QString& text = kept.last().text;
        while (!text.isEmpty() && isSeparatorSpace(text.back())) {
            text.chop(1);
        }
    }
    return kept;
}

QString joined(const QList<PatternPiece>& pieces) {
    QString pattern;
    for (const PatternPiece& piece : pieces) {
        pattern += piece.text;
    }
    return pattern;
}

}  // namespace

QString abbreviatedDateTime(const QDateTime& moment, const QLocale& locale) {
    // The locale's long forms, with the weekday and the zone taken out and the month
    // name shortened, give its abbreviated date and its time to the second.
    QList<PatternPiece> date =
        withoutFields(patternPieces(locale.dateFormat(QLocale::LongFormat)),
                      [](const QString& field) { return field.startsWith(u"ddd"); });
    for (PatternPiece& piece : date) {
        if (piece.kind == PatternPiece::Kind::field && piece.text == u"MMMM") {
            piece.text = QStringLiteral("MMM");
        }
    }
    const QList<PatternPiece> time =
        withoutFields(patternPieces(locale.timeFormat(QLocale::LongFormat)),
                      [](const QString& field) { return field.startsWith(u't'); });
    // Qt has no word joining a date and a time; English says "at" as other desktops do.
    const QString joiner =
        locale.language() == QLocale::English ? QStringLiteral(" 'at' ") : QStringLiteral(" ");
    return locale.toString(moment, joined(date) + joiner + joined(time));
}

QString byteCount(qint64 bytes) {
    if (bytes == 0) {
        return localized("Zero KB");
    }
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
        if (std::fabs(std::round(value * scale) / scale) < 1000.0) {
            break;
        }
        value /= 1000.0;
        ++index;
    }
    return number(value, units[index].decimals) + QLatin1Char(' ') + QLatin1String(units[index].name);
}

}  // namespace sorvela::Texts
