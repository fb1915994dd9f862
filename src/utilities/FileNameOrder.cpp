/*
 * Orders file names totally. A case-insensitive QCollator in numeric mode decides first, and only
 * names it treats as equal fall back to code-point order. Key stores the collator's sort key with
 * the name, so sorts compare keys without collating again.
 */
#include "utilities/FileNameOrder.h"

#include <QLocale>

namespace sorvela {

namespace {

QLocale collationLocale() {
    // The C locale compares plain code units and ignores numeric mode; a file manager
    // still orders "IMG_2" before "IMG_10" there, so fall back to neutral English rules.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return system;
}

// Returns the code point at index and moves index past one unit, or past two for a valid surrogate
// pair; a lone surrogate is returned as its own unit value.
char32_t nextCodePoint(QStringView text, qsizetype& index) {
    const QChar unit = text[index++];
    if (unit.isHighSurrogate() && index < text.size() && text[index].isLowSurrogate()) {
        return QChar::surrogateToUcs4(unit, text[index++]);
    }
    return unit.unicode();
}

}  // namespace

// Compares whole code points, so a character above U+FFFF sorts after U+FFFF, which a raw UTF-16
// comparison would not do; when one text is a prefix of the other, the shorter comes first.
int compareCodePoints(QStringView a, QStringView b) {
    qsizetype left = 0;
    qsizetype right = 0;
    while (left < a.size() && right < b.size()) {
        const char32_t l = nextCodePoint(a, left);
        const char32_t r = nextCodePoint(b, right);
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    if (left < a.size()) {
        return 1;
    }
    return right < b.size() ? -1 : 0;
}

int FileNameOrder::Key::compare(const Key& other) const {
    const int byCollation = collation_.compare(other.collation_);
    if (byCollation != 0) {
        return byCollation;
    }
    return compareCodePoints(name_, other.name_);
}

// Case-insensitive numeric mode gives "IMG_2" before "IMG_10", and punctuation stays significant
// in the collation.
FileNameOrder::FileNameOrder() : collator_(collationLocale()) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
    collator_.setIgnorePunctuation(false);
}

FileNameOrder::Key FileNameOrder::key(const QString& name) const {
    return Key(collator_.sortKey(name), name);
}

int FileNameOrder::compare(QStringView a, QStringView b) const {
    const int byCollation = collator_.compare(a, b);
    if (byCollation != 0) {
        return byCollation;
    }
    return compareCodePoints(a, b);
}

}  // namespace sorvela
