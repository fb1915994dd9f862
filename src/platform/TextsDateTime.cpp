// The abbreviated date-and-time text, built from the locale's own long patterns.

#include "platform/Texts.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <functional>

namespace sorvela::Texts {

namespace {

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

}  // namespace sorvela::Texts
