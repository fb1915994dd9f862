#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "library/LibraryFixture.h"
#include "viewmodels/LibraryDesktop.h"

namespace sorvela::test {

// What the library asked of the desktop for copying, sharing and ejecting.
struct JobsRecord {
    QList<std::pair<QString, bool>> destinationPanels;  // start folder, date-folder box
    std::optional<CopyDestinationChoice> destinationAnswer;
    QList<QStringList> shared;
    QStringList ejected;
    std::function<std::optional<QString>(const QString&)> ejectAnswer;
};

// A library fixture whose desktop also records the destination panel, the share picker
// and ejecting, and whose mount notifications the test sends itself.
class LibraryJobsFixture : public LibraryFixture {
protected:
    LibraryDesktop jobsDesktop() {
        LibraryDesktop desktop = recordingDesktop();
        desktop.chooseCopyDestination = [jobs = jobs_](const QString& start, bool intoDateFolders) {
            jobs->destinationPanels.append({start, intoDateFolders});
            return jobs->destinationAnswer;
        };
        desktop.presentShare = [jobs = jobs_](const QStringList& files, const SharingAnchor&) {
            jobs->shared.append(files);
        };
        desktop.unmountAndEject = [jobs = jobs_](const QString& volume) {
            // Runs off the main thread; the record is only read once the eject ended.
            return jobs->ejectAnswer ? jobs->ejectAnswer(volume) : std::optional<QString>();
        };
        desktop.mountMonitor = monitor_;
        return desktop;
    }

    LibraryViewModel& makeJobsModel() { return makeModel(jobsDesktop()); }

    std::shared_ptr<JobsRecord> jobs_ = std::make_shared<JobsRecord>();
    std::shared_ptr<MountMonitor> monitor_ = std::make_shared<MountMonitor>();
};

// The XMP rating exiftool, a reader no one here wrote, finds in a file; empty when none.
inline QString exiftoolRating(const QString& path) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-XMP:Rating"), path});
    exiftool.waitForFinished(30000);
    return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
}

inline Rating stars(int count) {
    return *Rating::fromRawValue(count);
}

// Waits for the sidecar writes queued so far.
inline bool waitForSidecarWrites(const LibraryViewModel& model) {
    const QFuture<void> writes = model.pendingSidecarWrites();
    return waitUntil([&] { return writes.isFinished(); }, 20000);
}

}  // namespace sorvela::test
