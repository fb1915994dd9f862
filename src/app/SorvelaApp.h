#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

namespace sorvela {

class EditStore;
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

    EditStore& editStore() { return *editStore_; }
    PresetStore& presetStore() { return *presetStore_; }

private:
    std::unique_ptr<EditStore> editStore_;
    std::unique_ptr<PresetStore> presetStore_;
    QPointer<QMainWindow> mainWindow_;
};

}  // namespace sorvela
