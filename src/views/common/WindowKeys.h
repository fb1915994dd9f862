#pragma once

class QWidget;

namespace sorvela::WindowKeys {

// Makes `window` close on the key that closes a main window through its "Close Window"
// item. The app's other windows have no menu bar to hold that item, and a key that closes
// one window but not the next would surprise.
void closesWithCloseKey(QWidget* window);

// Makes `window` close on Escape as well, as help windows of this desktop do. Only for
// windows with no text field that would want the key.
void closesWithEscape(QWidget* window);

}  // namespace sorvela::WindowKeys
