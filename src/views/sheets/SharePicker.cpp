/*
 * Builds the menu of places a list of file paths can be shared to. Each tool's presence is checked
 * when the menu is built, and each click builds a fresh DesktopSharing to act. A tool added or
 * removed in between is therefore seen. The device submenu is the one live part: it refills
 * whenever ReachableDevices reports a change. A tool that fails to start is reported by name
 * through reportUnstarted. popup makes a heap menu that deletes itself when it closes.
 */
#include "views/sheets/SharePicker.h"

#include <QMenu>
#include <QWidget>

#include "models/FileURL.h"
#include "platform/DesktopApplications.h"
#include "platform/DesktopSharing.h"
#include "platform/ProcessLauncher.h"
#include "platform/ReachableDevices.h"
#include "platform/Texts.h"
#include "views/common/ShowInFileManager.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/ShareAlert.h"

namespace sorvela {

namespace {

// The tools are looked up anew for every menu and every click.
DesktopSharing desktop() {
    // A fresh object on each call, bound to the shared process launcher.
    return DesktopSharing(ProcessLauncher::shared());
}

}  // namespace

void SharePicker::addEntries(QMenu& menu, const QStringList& paths) {
    DesktopSharing sharing = desktop();

    // Copy needs no outside tool and is always offered.
    menu.addAction(Texts::localized("Copy"), [paths] { DesktopSharing::copyToClipboard(paths); });

    if (sharing.canEmail()) {
        menu.addAction(Texts::localized("Email…"), [paths] {
            reportUnstarted(desktop().email(paths), QStringLiteral("xdg-email"));
        });
    }

    // The devices known now; the entry follows the answer to asking again while the
    // menu is open, so the menu never waits for the tool.
    QMenu* deviceMenu = menu.addMenu(Texts::localized("Send to Device"));
    // Rebuilds the submenu from the devices known at the moment of the call. It runs once now and
    // again on each devicesChanged signal.
    auto fillDevices = [deviceMenu, paths] {
        deviceMenu->clear();
        const QList<DesktopSharing::Device>& devices = ReachableDevices::shared().devices();
        for (const DesktopSharing::Device& device : devices) {
            deviceMenu->addAction(withoutMnemonics(device.name), [paths, device] {
                reportUnstarted(desktop().sendToDevice(device, paths),
                                QStringLiteral("KDE Connect"));
            });
        }
        // With no device known, the submenu entry is hidden rather than shown empty. It reappears
        // if a later answer brings devices.
        deviceMenu->menuAction()->setVisible(!devices.isEmpty());
    };
    // The submenu is the context, so updates stop once it is destroyed. refresh only starts a new
    // query; the fill right after shows the current list at once.
    QObject::connect(&ReachableDevices::shared(), &ReachableDevices::devicesChanged, deviceMenu,
                     fillDevices);
    ReachableDevices::shared().refresh();
    fillDevices();

    // Offered only when a Bluetooth sender was found. Its file name names the tool in the failure
    // message.
    if (!sharing.bluetoothSender().isEmpty()) {
        menu.addAction(Texts::localized("Send via Bluetooth…"), [paths] {
            DesktopSharing sender = desktop();
            reportUnstarted(sender.sendViaBluetooth(paths),
                            FileURL::fileName(sender.bluetoothSender()).toString());
        });
    }

    // The applications are looked up for these particular paths. With none, the "Open With…"
    // submenu is left out.
    if (const auto applications = DesktopApplications().handlers(paths); !applications.isEmpty()) {
        QMenu* openWith = menu.addMenu(Texts::localized("Open With…"));
        for (const DesktopApplications::Application& application : applications) {
            openWith->addAction(withoutMnemonics(application.name), [paths, application] {
                reportUnstarted(
                    DesktopApplications::open(application, paths, ProcessLauncher::shared()),
                    application.name);
            });
        }
    }

    // The menu itself is passed as the origin of the request.
    menu.addAction(Texts::localized("Show in File Manager"),
                   [paths, origin = &menu] { showInFileManager(paths, origin); });
}

// `window` is dereferenced, so it must not be null. Parenting to it also destroys the menu with
// the window. `location` is converted from window to screen coordinates.
QMenu* SharePicker::popup(const QStringList& paths, QWidget* window, QPoint location) {
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("sharePicker"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addEntries(*menu, paths);
    menu->popup(window->mapToGlobal(location));
    return menu;
}

}  // namespace sorvela
