#include "views/common/WindowKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

#include "views/common/Shortcuts.h"

namespace sorvela::WindowKeys {

namespace {

// Bound to the window alone, so it never competes with a main window's menu for the key.
void closeOn(QWidget* window, QKeyCombination key) {
    auto* close = new QAction(window);
    close->setShortcut(QKeySequence(key));
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    window->addAction(close);
}

}  // namespace

void closesWithCloseKey(QWidget* window) { closeOn(window, Shortcuts::closeWindow); }

void closesWithEscape(QWidget* window) { closeOn(window, Qt::Key_Escape); }

}  // namespace sorvela::WindowKeys
