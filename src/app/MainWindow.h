#pragma once

#include <QMainWindow>

class QToolBar;

namespace sorvela {

class MainMenu;
class RootView;
struct Environment;

// A main window: the root view over the app's shared models, the shared menus and the
// toolbar, kept on its screen and following that screen's colour space.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Environment& environment, const MainMenu& menu, QWidget* parent = nullptr);

    RootView* rootView() const { return root_; }
    QToolBar* toolbar() const { return toolbar_; }

private:
    QToolBar* toolbar_;
    RootView* root_;
};

}  // namespace sorvela
