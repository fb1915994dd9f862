/*
 * Runs the JPEG sharing flows started from menus. Each flow first records where the user clicked
 * and builds an analytics event. It then asks ShareService for JPEG copies in the background.
 * makeCopies moves the result back to the main thread, where the share picker opens at the
 * recorded anchor or the files go to a device. Analytics is sent only once something was actually
 * offered or a send started. A failure while making copies ends in an alert. Anchors hold their
 * window through a pointer that is checked before each use.
 */
#include "views/sheets/SharingController.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

#include "platform/DesktopSharing.h"
#include "platform/MainThread.h"
#include "platform/ProcessLauncher.h"
#include "platform/ReachableDevices.h"
#include "platform/Texts.h"
#include "services/Analytics.h"
#include "services/CopyService.h"
#include "services/ShareService.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/ShareAlert.h"
#include "views/sheets/SharePicker.h"

namespace sorvela::SharingController {

namespace {

// `count` is the number of photo files, not of shots. With no look, both `with_preset` and
// `with_edits` are false.
QVariantMap shareEvent(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look,
                       const QString& via) {
    return {
        {QStringLiteral("count"), static_cast<int>(photos.size())},
        {QStringLiteral("via"), via},
        {QStringLiteral("with_preset"), look && look->preset().has_value()},
        {QStringLiteral("with_edits"), look && !look->adjustments().isEmpty()},
    };
}

// Makes the copies in the background, then calls `done` with their paths on the main
// thread; a failure shows the alert instead.
void makeCopies(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look,
                std::function<void(const QStringList&)> done) {
    // A Sync continuation runs on whichever thread completes the future, so every step that
    // touches widgets is posted to the main thread.
    ShareService::makeJPEGs(photos, look)
        .then(QtFuture::Launch::Sync, [done](QFuture<QList<QString>> made) {
            try {
                // Rethrows the failure, if any, before the result is read.
                made.waitForFinished();
                // A future that finished without a result ends quietly: neither `done` nor an
                // alert is called.
                if (made.resultCount() == 0) {
                    return;
                }
                const QStringList files = made.result();
                MainThread::post([done, files] { done(files); });
            } catch (const ShareService::ShareError& error) {
                // A ShareError shows its own description; any other exception is turned into text
                // by describeError.
                MainThread::post([message = error.description()] { showShareError(message); });
            } catch (...) {
                MainThread::post([message = describeError(std::current_exception())] {
                    showShareError(message);
                });
            }
        });
}

}  // namespace

// The pointer's current screen position, mapped into the window's coordinates at the moment of the
// call.
std::optional<Anchor> anchor(QWidget* window) {
    if (window == nullptr) {
        return std::nullopt;
    }
    return Anchor{window, window->mapFromGlobal(QCursor::pos())};
}

std::optional<Anchor> currentAnchor() {
    return anchor(QApplication::activeWindow());
}

QMenu* showPicker(const QStringList& files, const std::optional<Anchor>& anchor) {
    // The cast gives null when the anchored window has been destroyed since, or is not a widget.
    // In that case no picker opens.
    auto* window = anchor ? qobject_cast<QWidget*>(anchor->window.data()) : nullptr;
    if (files.isEmpty() || window == nullptr) {
        return nullptr;
    }
    return SharePicker::popup(files, window, anchor->location.toPoint());
}

void shareJPEGs(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look) {
    // Taken now, so the picker opens where the user clicked even if the pointer moves on
    // while the copies are made.
    const std::optional<Anchor> clicked = currentAnchor();
    // Built now from the photos and look as they were clicked, not as they are when the copies are
    // ready.
    const QVariantMap event = shareEvent(photos, look, QStringLiteral("share_sheet"));
    makeCopies(photos, look, [clicked, event](const QStringList& files) {
        // Counted only once the copies exist and are offered.
        if (showPicker(files, clicked) != nullptr) {
            // Not sent when the picker did not open, for example when there were no files or the
            // window had closed.
            Analytics::send(Analytics::photosShared, event);
        }
    });
}

void airDropJPEGs(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look) {
    // Where to ask which device, should there be several; and the devices are asked for
    // while the copies are made.
    const std::optional<Anchor> clicked = currentAnchor();
    // The device query starts before the copies are made, so its answer can arrive while they are
    // being made.
    ReachableDevices::shared().refresh();
    const QVariantMap event = shareEvent(photos, look, QStringLiteral("airdrop"));
    makeCopies(photos, look, [clicked, event](const QStringList& files) {
        // The choice waits until the devices have answered, then goes by their number.
        ReachableDevices::shared().whenAnswered(
            [clicked, event, files](const QList<DesktopSharing::Device>& devices) {
                auto send = [event, files](const DesktopSharing::Device& device) {
                    // Counted only when the send started; a start failure is reported by
                    // reportUnstarted.
                    const bool started =
                        DesktopSharing(ProcessLauncher::shared()).sendToDevice(device, files);
                    if (started) {
                        Analytics::send(Analytics::photosShared, event);
                    }
                    reportUnstarted(started, QStringLiteral("KDE Connect"));
                };
                // One device is sent to directly. With two or more, a menu asks which. With none,
                // Bluetooth is tried, and the alert shows only when that does not start either.
                if (devices.size() == 1) {
                    send(devices.first());
                } else if (devices.size() > 1) {
                    // Photos never go to a device the user did not pick.
                    chooseDevice(devices, clicked, send);
                } else if (DesktopSharing(ProcessLauncher::shared()).sendViaBluetooth(files)) {
                    Analytics::send(Analytics::photosShared, event);
                } else {
                    showShareError(Texts::localized(
                        "No paired device is reachable. Check that KDE Connect is running on "
                        "this computer and on your phone."));
                }
            });
    });
}

// With no anchor, or with its window gone, the menu has no parent and opens at the pointer.
// `chosen` is copied into every entry; dismissing the menu calls nothing.
QMenu* chooseDevice(const QList<DesktopSharing::Device>& devices,
                    const std::optional<Anchor>& anchor,
                    std::function<void(const DesktopSharing::Device&)> chosen) {
    auto* window = anchor ? qobject_cast<QWidget*>(anchor->window.data()) : nullptr;
    auto* menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("deviceChooser"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A disabled entry that serves only as the menu's heading.
    QAction* title = menu->addAction(Texts::localized("Send to Device"));
    title->setEnabled(false);
    menu->addSeparator();
    for (const DesktopSharing::Device& device : devices) {
        menu->addAction(withoutMnemonics(device.name), [chosen, device] { chosen(device); });
    }
    menu->popup(window ? window->mapToGlobal(anchor->location.toPoint()) : QCursor::pos());
    return menu;
}

}  // namespace sorvela::SharingController
