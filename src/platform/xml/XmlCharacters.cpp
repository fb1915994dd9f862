/*
 * Classifies bytes and code points by the rules of XML 1.0 and checks or converts UTF-8 input.
 * isXmlText decodes each UTF-8 sequence by hand and tests it with isXmlChar. text() turns the
 * bytes into a QString. appendReference expands an entity or character reference into UTF-8 bytes,
 * also checked with isXmlChar.
 */
#include "platform/xml/XmlCharacters.h"

#include <QHash>
#include <QString>
#include <QStringDecoder>

namespace sorvela::XmlCharacters {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The gaps leave out the control characters below 0x20 except tab, newline and return, the
// surrogates 0xD800–0xDFFF, and 0xFFFE and 0xFFFF.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks that `bytes` is UTF-8 made only of characters XML allows; binary files fail here.
bool isXmlText(QByteArrayView bytes, QString* reason) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = data[i];
        char32_t code = 0;
        int length = 0;
        // Lead bytes 0xC0 and 0xC1 fall to the error branch because they could only start an
        // overlong two-byte form; 0x80–0xBF are continuation bytes and cannot lead.
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // Lead 0xF4 can still spell values past 0x10FFFF (0xF4 0x90 onward); isXmlChar refuses
            // those below.
            code = lead & 0x07;
            length = 4;
        } else {
            *reason = QStringLiteral("invalid UTF-8 at byte %1").arg(i);
            return false;
        }
        // Checked before any continuation byte is read, so data[i + k] stays inside the buffer;
        // every reported position is the lead byte's.
        if (i + length > size) {
            *reason = QStringLiteral("truncated UTF-8 at byte %1").arg(i);
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) {
                *reason = QStringLiteral("invalid UTF-8 at byte %1").arg(i);
                return false;
            }
            // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        // Lead 0xC2 already refuses two-byte overlongs; longer ones show only after decoding, e.g.
        // 0xE0 0x80 0xAF decodes to 0x2F, below 0x800. Surrogates encoded after lead 0xED fail
        // isXmlChar.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || !isXmlChar(code)) {
            *reason = QStringLiteral("character not allowed in XML at byte %1").arg(i);
            return false;
        }
        i += length;
    }
    return true;
}

QString text(QByteArrayView utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

bool appendReference(QByteArrayView name, QByteArray& utf8) {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QHash<QByteArray, char>& predefined = *new QHash<QByteArray, char>{
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    // A name without '#' must match one of the five entity names exactly, case included.
    if (!name.startsWith('#')) {
        const auto found = predefined.constFind(name.toByteArray());
        if (found == predefined.constEnd()) {
            return false;
        }
        utf8 += found.value();
        return true;
    }
    // Only a lower-case x marks hex, so "#X41" is read as decimal and fails on the X.
    const bool hex = name.startsWith("#x");
    const QByteArrayView digits = name.sliced(hex ? 2 : 1);
    // Eight digits at most keep the value within 32 bits: "#xFFFFFFFF" and decimal 99999999 both
    // fit in char32_t, and values that large fail isXmlChar.
    if (digits.isEmpty() || digits.size() > 8) {
        return false;
    }
    char32_t code = 0;
    for (const char d : digits) {
        int digit = -1;
        if (d >= '0' && d <= '9') {
            digit = d - '0';
        } else if (hex && d >= 'a' && d <= 'f') {
            digit = d - 'a' + 10;
        } else if (hex && d >= 'A' && d <= 'F') {
            digit = d - 'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    // Every refusal returns before anything is appended, so `utf8` is unchanged on false; "#0" and
    // "#xD800" end here.
    if (!isXmlChar(code)) {
        return false;
    }
    // For "#x41", code is 0x41 and the single byte 'A' is appended.
    utf8 += QString::fromUcs4(&code, 1).toUtf8();
    return true;
}

}  // namespace sorvela::XmlCharacters
