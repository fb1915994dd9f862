#pragma once

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

#include "models/ExportLook.h"
#include "models/PhotoItem.h"
#include "platform/DesktopSharing.h"
#include "viewmodels/LibraryDesktop.h"

class QMenu;
class QWidget;

namespace sorvela {

// The share actions of menus and sheets: JPEG copies made in the share folder, then the
// share picker where the user clicked, or a nearby device; failures end in an alert.
// Every function runs on the main thread and returns at once; the copies are made in
// the background.
namespace SharingController {

using Anchor = SharingAnchor;

// Where the click being handled now happened: the active window and the pointer in it.
// None when no window of the app is active.
std::optional<Anchor> currentAnchor();
// The same for a given window (the export options use the main window).
std::optional<Anchor> anchor(QWidget* window);

// Opens the share picker for the files at the anchor. Nothing without files, without an
// anchor or once the anchor's window has gone. Returns the picker's menu for tests.
QMenu* showPicker(const QStringList& files, const std::optional<Anchor>& anchor);

// Makes JPEG copies of the photos (one per shot, with the look when given) and opens the
// share picker for them where the user clicked.
void shareJPEGs(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look);
// Makes JPEG copies and sends them to a phone paired through KDE Connect (asking which,
// where the user clicked, when several can be reached), else through the desktop's
// Bluetooth sender; says so when neither is there.
void airDropJPEGs(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look);

// Asks at the anchor which of the devices to send to, and calls `chosen` with the one
// picked; nothing when the menu is dismissed. Returns the menu for tests.
QMenu* chooseDevice(const QList<DesktopSharing::Device>& devices, const std::optional<Anchor>& anchor,
                    std::function<void(const DesktopSharing::Device&)> chosen);

}  // namespace SharingController
}  // namespace sorvela
