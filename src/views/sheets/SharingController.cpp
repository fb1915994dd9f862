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
#include "platform/Texts.h"
#include "services/Analytics.h"
#include "services/CopyService.h"
#include "services/ShareService.h"
#include "views/sheets/ShareAlert.h"
#include "views/sheets/SharePicker.h"

namespace sorvela::SharingController {

namespace {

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
    ShareService::makeJPEGs(photos, look)
        .then(QtFuture::Launch::Sync, [done](QFuture<QList<QString>> made) {
            try {
                // Rethrows the failure, if any, before the result is read.
                made.waitForFinished();
                if (made.resultCount() == 0) {
                    return;
                }
                const QStringList files = made.result();
                MainThread::post([done, files] { done(files); });
            } catch (const ShareService::ShareError& error) {
                MainThread::post([message = error.description()] { showShareError(message); });
            } catch (...) {
                MainThread::post([message = describeError(std::current_exception())] {
                    showShareError(message);
                });
            }
        });
}

}  // namespace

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
    const QVariantMap event = shareEvent(photos, look, QStringLiteral("share_sheet"));
    makeCopies(photos, look, [clicked, event](const QStringList& files) {
        // Counted only once the copies exist and are offered.
        if (showPicker(files, clicked) != nullptr) {
            Analytics::send(Analytics::photosShared, event);
        }
    });
}

void airDropJPEGs(const QList<PhotoItem>& photos, const std::optional<ExportLook>& look) {
    const QVariantMap event = shareEvent(photos, look, QStringLiteral("airdrop"));
    makeCopies(photos, look, [event](const QStringList& files) {
        if (DesktopSharing(ProcessLauncher::shared()).sendNearby(files)) {
            Analytics::send(Analytics::photosShared, event);
        } else {
            showShareError(Texts::localized(
                "AirDrop isn't available. Check that Wi-Fi and Bluetooth are on."));
        }
    });
}

}  // namespace sorvela::SharingController
