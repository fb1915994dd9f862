#pragma once

#include <QMainWindow>
#include <QPointer>

namespace sorvela {

// The application: its identity (which decides where settings and data live) and its
// main window.
class SorvelaApp {
public:
    static constexpr int initialWindowWidth = 1280;
    static constexpr int initialWindowHeight = 820;

    // Sets the names that place settings and data in the app's own folders. Call
    // before anything reads a standard path.
    static void configureIdentity();

    SorvelaApp();
    ~SorvelaApp();

    QMainWindow* openMainWindow();

private:
    QPointer<QMainWindow> mainWindow_;
};

}  // namespace sorvela
