#pragma once

#include <QString>

namespace sorvela {

// A text for a menu entry, button or check box shown as written: an "&" in a file, device
// or preset name would otherwise mark the next letter as a keyboard mnemonic.
inline QString withoutMnemonics(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A tooltip shown as written: Qt would take a name that looks like markup for rich text.
inline QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace sorvela
