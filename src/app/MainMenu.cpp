/*
 * Builds the app's command actions once and adds the same action objects to any number of menu
 * bars. The constructor makes each action, gives the about, settings and quit actions their menu
 * roles, and wires each one to the shared Environment's callbacks, to the application, or to the
 * newWindowRequested signal. fill only adds these actions, and the command helpers' actions, to
 * the bar it is given, so every window's menus trigger the same handlers.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "platform/Texts.h"
#include "viewmodels/PresetStore.h"
#include "views/common/Shortcuts.h"
#include "views/shell/ClipboardCommands.h"
#include "views/shell/Environment.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/ZoomCommands.h"

namespace sorvela {

namespace {

// With Qt::WindowShortcut the key works only while a window whose menus hold the action is active.
// The about and support actions are made without this helper and carry no shortcut.
QAction* windowAction(const QString& title, const QKeySequence& shortcut, QObject* parent) {
    auto* action = new QAction(title, parent);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

}  // namespace

// The command helpers and all actions are parented to this object, so they are deleted with the
// menu.
MainMenu::MainMenu(Environment& environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      photo_(new PhotoCommands(environment, this)),
      clipboard_(new ClipboardCommands(this)),
      zoom_(new ZoomCommands(environment.library, this)),
      about_(new QAction(Texts::localized("About Sorvela"), this)),
      support_(new QAction(Texts::localized("Support Sorvela…"), this)),
      settings_(windowAction(Texts::localized("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), this)),
      quit_(windowAction(Texts::localized("Quit Sorvela"), QKeySequence(Qt::CTRL | Qt::Key_Q), this)),
      newWindow_(windowAction(Texts::localized("New Window"), QKeySequence(Qt::CTRL | Qt::Key_N), this)),
      importPresets_(windowAction(Texts::localized("Import Presets…"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this)),
      closeWindow_(windowAction(Texts::localized("Close Window"), QKeySequence(Shortcuts::closeWindow), this)) {
    // Menu roles let Qt move these three actions into the platform's application menu on macOS,
    // whichever menu they are added to.
    about_->setMenuRole(QAction::AboutRole);
    settings_->setMenuRole(QAction::PreferencesRole);
    quit_->setMenuRole(QAction::QuitRole);
    connect(about_, &QAction::triggered, this, [this] { environment_.showAbout(); });
    connect(support_, &QAction::triggered, this,
            [this] { environment_.openWindow(WindowID::support); });
    connect(settings_, &QAction::triggered, this,
            [this] { environment_.openWindow(WindowID::settings); });
    // Quitting asks each top-level window to close instead of exiting directly, so a window may
    // refuse.
    connect(quit_, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    // The menu owns no windows; whoever listens to this signal makes the new one.
    connect(newWindow_, &QAction::triggered, this, &MainMenu::newWindowRequested);
    connect(importPresets_, &QAction::triggered, this,
            [this] { environment_.presets.chooseAndImport(); });
    // Closes whichever window is active when the action fires; with no active window nothing
    // happens.
    connect(closeWindow_, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->close();
        }
    });
}

MainMenu::~MainMenu() = default;

// Called for each new main window. Because the same action objects go into every bar, enabling or
// checking one shows in all windows. The first menu's title is not localized.
void MainMenu::fill(QMenuBar* menuBar) const {
    QMenu* app = menuBar->addMenu(QStringLiteral("Sorvela"));
    app->addAction(about_);
    app->addAction(support_);
    app->addSeparator();
    app->addAction(settings_);
    app->addSeparator();
    app->addAction(quit_);

    QMenu* file = menuBar->addMenu(Texts::localized("File"));
    file->addAction(newWindow_);
    file->addSeparator();
    file->addAction(importPresets_);
    file->addSeparator();
    file->addAction(closeWindow_);

    QMenu* edit = menuBar->addMenu(Texts::localized("Edit"));
    edit->addActions(clipboard_->actions());
    edit->addSeparator();
    edit->addAction(photo_->findAction());
    // Each window's Edit menu is connected to the one clipboard helper, which updates its actions
    // just before any of those menus opens.
    connect(edit, &QMenu::aboutToShow, clipboard_, &ClipboardCommands::updateBeforeShowing);

    QMenu* view = menuBar->addMenu(Texts::localized("View"));
    view->addAction(photo_->toggleViewAction());
    view->addSeparator();
    view->addActions(photo_->inspectorActions());
    view->addSeparator();
    view->addActions(zoom_->actions());

    menuBar->addMenu(photo_->makePhotoMenu(menuBar));

    QMenu* help = menuBar->addMenu(Texts::localized("Help"));
    help->addAction(photo_->keyboardShortcutsAction());
}

}  // namespace sorvela
