/*
 * Counts live QMenu widgets and pops a menu up without blocking, for tests of menu rebuilding.
 */
#include "support/MenuProbe.h"

#include <QApplication>
#include <QMenu>

namespace sorvela::test {

qsizetype liveMenuCount() {
    const QWidgetList widgets = QApplication::allWidgets();
    return std::count_if(widgets.begin(), widgets.end(),
                         [](QWidget* widget) { return qobject_cast<QMenu*>(widget) != nullptr; });
}

void openAndClose(QMenu& menu, const std::function<void()>& whileOpen) {
    // Popup, unlike exec, returns at once, so whileOpen runs with the menu shown.
    menu.popup(QPoint(20, 20));
    if (whileOpen) {
        whileOpen();
    }
    menu.hide();
}

}  // namespace sorvela::test
