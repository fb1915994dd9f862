/*
 * Builds one main window: a fixed, icon-only toolbar, the shared menus filled into its own menu
 * bar, and a RootView that uses that toolbar as the central widget. The window deletes itself on
 * close and gets a frame guard and a colour-space observer.
 */
#include "app/MainWindow.h"

#include <QMenuBar>
#include <QToolBar>

#include "app/MainMenu.h"
#include "bridges/ScreenColorSpaceObserver.h"
#include "bridges/WindowFrameGuard.h"
#include "platform/Texts.h"
#include "views/shell/RootView.h"

namespace sorvela {

MainWindow::MainWindow(Environment& environment, const MainMenu& menu, QWidget* parent)
    : QMainWindow(parent), toolbar_(new QToolBar(Texts::localized("Toolbar"), this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Sorvela"));
    setUnifiedTitleAndToolBarOnMac(true);
    toolbar_->setObjectName(QStringLiteral("mainToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Disabling the toggle action keeps the toolbar from being hidden through it.
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    menu.fill(menuBar());
    root_ = new RootView(environment, toolbar_, this);
    setCentralWidget(root_);
    setMinimumWidth(root_->leastWidth());
    new WindowFrameGuard(this);
    new ScreenColorSpaceObserver(this);
}

}  // namespace sorvela
