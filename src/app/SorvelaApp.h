#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

#include "viewmodels/LibraryDesktop.h"

class QMainWindow;
class QWidget;

namespace sorvela {

class EditStore;
class LibraryViewModel;
class MainMenu;
class MainWindow;
class PresetStore;
struct Environment;

// The application: its identity (which decides where settings and data live), the three
// long-lived models every window shares, the menus, the main windows and the single
// settings, keyboard-shortcuts and support windows.
class SorvelaApp : public QObject {
    Q_OBJECT

public:
    static constexpr int initialWindowWidth = 1280;
    static constexpr int initialWindowHeight = 820;
    // How long quitting waits for sidecar writes still queued.
    static constexpr std::chrono::seconds sidecarWritesAtQuit{10};

    // Sets the names that place settings and data in the app's own folders. Call
    // before anything reads a standard path.
    static void configureIdentity();

    // Makes the models (library, presets, edits, in that order) with the desktop's real
    // panels and devices; takes the display colour space from the main screen; when the
    // user allows usage statistics, starts the analytics client once and records the
    // launch; purges day-old share folders in the background.
    SorvelaApp();
    // The same with the desktop services the library is given (tests pass recording ones).
    explicit SorvelaApp(LibraryDesktop desktop);
    ~SorvelaApp() override;

    // Opens another main window on the same models.
    QMainWindow* openMainWindow();
    // Opens the single window with this identifier ("shortcuts", "support", "settings"),
    // or brings it forward when it is open already.
    void openWindow(const QString& identifier);
    // The single window with this identifier while it is open.
    QWidget* window(const QString& identifier) const;
    QList<MainWindow*> mainWindows() const;
    void showAbout();

    LibraryViewModel& library() { return *library_; }
    EditStore& editStore() { return *edits_; }
    PresetStore& presetStore() { return *presets_; }
    Environment& environment() { return *environment_; }
    MainMenu& menu() { return *menu_; }

private:
    QWidget* makeWindow(const QString& identifier);

    std::unique_ptr<LibraryViewModel> library_;
    std::unique_ptr<PresetStore> presets_;
    std::unique_ptr<EditStore> edits_;
    std::unique_ptr<Environment> environment_;
    std::unique_ptr<MainMenu> menu_;
    QList<QPointer<MainWindow>> mainWindows_;
    QHash<QString, QPointer<QWidget>> windows_;
};

}  // namespace sorvela
