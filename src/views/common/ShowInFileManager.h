#pragma once

#include <QStringList>

class QWidget;

namespace sorvela {

// "Show in File Manager", wherever it is offered: the desktop's file manager shows the
// files selected (or, failing that, their folder). When no file manager could be opened,
// an alert over the window the command came from says so and names the folder. Returns at
// once; the alert comes when the desktop has answered. `origin` is the widget the command
// was given in (a menu, a button, a window); without one, the active window.
void showInFileManager(const QStringList& paths, QWidget* origin);

}  // namespace sorvela
