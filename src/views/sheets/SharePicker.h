#pragma once

#include <QPoint>
#include <QStringList>

class QMenu;
class QWidget;

namespace sorvela {

// The places files can be shared to on this desktop, offered as a menu: the clipboard,
// a new mail, a paired device, Bluetooth, another application and the file manager.
// Entries whose tool is not installed (or, for a device, not known to be reachable) are
// left out.
class SharePicker {
public:
    // Adds the entries for `paths` to `menu`.
    static void addEntries(QMenu& menu, const QStringList& paths);

    // Opens the entries as a menu at `location` (in `window`'s coordinates). The menu
    // deletes itself when it closes; it is returned for tests.
    static QMenu* popup(const QStringList& paths, QWidget* window, QPoint location);
};

}  // namespace sorvela
