#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "models/VolumeInfo.h"
#include "viewmodels/MountMonitor.h"

namespace sorvela {

// Where a share picker opens: the window clicked in and the click's position in it.
struct SharingAnchor {
    QPointer<QObject> window;
    QPointF location;
};

// The folder and date-folder choice made in the copy destination panel.
struct CopyDestinationChoice {
    QString folder;
    bool intoDateFolders = false;
};

// Everything the library asks of the desktop around it. The app installs panels,
// the beep, the share picker, the mount watcher and the ejector; tests install
// recording fakes. `completed()` fills whatever is left unset with a stand-in that
// does nothing (the volume listing with the machine's real volumes).
struct LibraryDesktop {
    // A modal open panel for one folder, starting in `startFolder`; none when cancelled.
    std::function<std::optional<QString>(const QString& startFolder)> chooseFolder;
    // The copy destination panel, starting in `startFolder` (empty: the panel's own
    // choice) with its "Sort into date folders" box ticked as `intoDateFolders`; none
    // when cancelled.
    std::function<std::optional<CopyDestinationChoice>(const QString& startFolder,
                                                       bool intoDateFolders)>
        chooseCopyDestination;
    // The system's alert sound for a request with nothing to act on.
    std::function<void()> beep;
    // Opens the share picker for files at the anchor (its window is still there).
    std::function<void(const QStringList& files, const SharingAnchor& anchor)> presentShare;
    // Unmounts every partition of the volume's disk and ejects it, trying a busy disk
    // once more; the error's description on failure. Blocks, so the library calls it
    // off the main thread.
    std::function<std::optional<QString>(const QString& volumeURL)> unmountAndEject;
    // Records a usage event (the analytics switch decides whether it goes anywhere).
    std::function<void(const QString& event, const QVariantMap& properties)> sendAnalytics;
    // The mounted volumes, listed off the main thread, cards first.
    std::function<QFuture<QList<VolumeInfo>>()> listVolumes;
    // Mount and unmount notifications; the library keeps it for its whole life.
    std::shared_ptr<MountMonitor> mountMonitor;

    LibraryDesktop completed() const;
};

}  // namespace sorvela
