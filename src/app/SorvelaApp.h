#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "viewmodels/LibraryDesktop.h"

namespace sorvela {

class EditStore;
class LibraryViewModel;
class PresetStore;

// The application: its identity (which decides where settings and data live), the
// long-lived models every window shares, and its main window.
class SorvelaApp {
public:
    static constexpr int initialWindowWidth = 1280;
    static constexpr int initialWindowHeight = 820;

    // Sets the names that place settings and data in the app's own folders. Call
    // before anything reads a standard path.
    static void configureIdentity();

    // Makes the models; when the user allows usage statistics, starts the analytics
    // client once and records the launch; purges day-old share folders in the background.
    SorvelaApp();
    ~SorvelaApp();

    QMainWindow* openMainWindow();

    LibraryViewModel& libraryViewModel() { return *libraryViewModel_; }
    EditStore& editStore() { return *editStore_; }
    PresetStore& presetStore() { return *presetStore_; }

private:
    // The panels and sounds the library asks for, shown over the main window.
    LibraryDesktop libraryDesktop();

    // Made in this order: the library first, then the presets, then the edits.
    std::unique_ptr<LibraryViewModel> libraryViewModel_;
    std::unique_ptr<PresetStore> presetStore_;
    std::unique_ptr<EditStore> editStore_;
    QPointer<QMainWindow> mainWindow_;
};

}  // namespace sorvela
