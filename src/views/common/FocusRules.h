#pragma once

#include <QFocusEvent>

namespace sorvela {

// Whether a text field that lost the keyboard focus has really been left. While another
// window is active, or a menu is open over the window, the focus comes back to the field
// afterwards: a search being typed stays a search, and the keys typed next are not taken
// as photo commands.
inline bool isFocusLeftForGood(const QFocusEvent& event) {
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

}  // namespace sorvela
