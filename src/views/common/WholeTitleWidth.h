#pragma once

class QWidget;

namespace sorvela {

// How wide `window` must be for the desktop to show its whole title: the title as the
// window manager is given it ("Couldn't Share — Sorvela") in a bold title-bar font,
// centred between title-bar buttons (window menu, minimise, maximise, close) that may
// take three buttons' room on either side. A small dialog is otherwise only as wide as
// its contents, which can leave the title cut short.
int wholeTitleWidth(const QWidget& window);

}  // namespace sorvela
