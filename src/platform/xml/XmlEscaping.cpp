/*
 * Turns a QString into UTF-8 bytes to print either as character data or as an attribute value in a
 * given quote, writing as references the characters that would be misread or end the value.
 */
#include "platform/xml/XmlEscaping.h"

namespace sorvela::XmlEscaping {

QByteArray text(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    // Walking bytes rather than characters is enough: every byte of a multi-byte UTF-8 sequence
    // has its high bit set, so it never matches one of the ASCII cases and is copied unchanged.
    for (const char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A literal CR would come back as LF, since a reader normalises line ends; the
            // reference keeps it.
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
    return out;
}

QByteArray attributeValue(const QString& value, char quote) {
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            // Only the quote that delimits the value must be escaped; the other is copied, so
            // `it's` inside double quotes stays as written.
            case '"': out += quote == '"' ? QByteArray("&quot;") : QByteArray(1, c); break;
            case '\'': out += quote == '\'' ? QByteArray("&apos;") : QByteArray(1, c); break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace sorvela::XmlEscaping
