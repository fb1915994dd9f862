#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sorvela::XmlCharacters {

// The character classes and references of XML 1.0, on UTF-8 bytes.

bool isSpace(char c);
// Name characters; every byte of a multi-byte UTF-8 sequence counts as one.
bool isNameStart(unsigned char c);
bool isNameChar(unsigned char c);
// A code point XML allows in a document.
bool isXmlChar(char32_t c);

// Checks that `bytes` is UTF-8 made only of characters XML allows; binary files fail
// here. On failure `reason` says where.
bool isXmlText(QByteArrayView bytes, QString* reason);

// The text of UTF-8 bytes, exactly: unlike QString::fromUtf8 it keeps a leading U+FEFF,
// which is an ordinary character inside a document (a name may begin with it).
QString text(QByteArrayView utf8);

// Appends the character of the reference "&name;" (one of the five predefined entities or
// a character reference) as UTF-8; false for anything else.
bool appendReference(QByteArrayView name, QByteArray& utf8);

}  // namespace sorvela::XmlCharacters
