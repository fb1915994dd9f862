#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace sorvela {

class EditStore;
class LibraryViewModel;
class PresetStore;

// What every view of a main window reads: the app's three models, which every window
// shares, and the app-wide actions a view may ask for. The app fills it in; tests fill in
// recording stand-ins for the actions.
struct Environment {
    LibraryViewModel& library;
    PresetStore& presets;
    EditStore& edits;

    // Opens, or brings forward, the single window with this identifier.
    std::function<void(const QString& identifier)> openWindow = [](const QString&) {};
    // The About panel.
    std::function<void()> showAbout = [] {};
    // Shows the files selected in the desktop's file manager; `origin` is the widget the
    // command came from.
    std::function<void(const QStringList& paths, QWidget* origin)> showInFileManager =
        [](const QStringList&, QWidget*) {};
};

// The identifiers `openWindow` knows.
namespace WindowID {
inline const QString shortcuts = QStringLiteral("shortcuts");
inline const QString support = QStringLiteral("support");
inline const QString settings = QStringLiteral("settings");
}  // namespace WindowID

}  // namespace sorvela
