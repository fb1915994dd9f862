// Copy, export and export-and-share jobs: what is copied where, the job itself, its
// progress, and the destination panel.

#include <QPointer>

#include <algorithm>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/CancellationError.h"
#include "platform/FileSystemError.h"
#include "platform/MainThread.h"
#include "platform/MountTable.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "services/ShareService.h"
#include "utilities/FutureCompletion.h"
#include "viewmodels/JobDestination.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

// The inputs of one job, fixed when it starts.
struct LibraryViewModel::CopyJob {
    quint64 serial = 0;
    QList<PhotoItem> targets;
    // None for export and share: the job makes a fresh share folder.
    std::optional<QString> destination;
    std::optional<QString> source;
    bool intoDateFolders = false;
    std::optional<CopyService::Export> exportRequest;
    QHash<QString, Rating> ratings;
    QFuture<void> sidecarWrites;
    std::optional<SharingAnchor> sharingFrom;
    std::stop_token token;
};

namespace {

// What planning gave: the destination (the share folder it made, for export and share)
// and the plans, or the reason it failed, or that the job was stopped meanwhile.
struct PlannedJob {
    QString destination;
    QList<CopyService::Plan> plans;
    std::optional<QString> failure;
    bool wasCancelled = false;
};

PlannedJob planJob(const CopyService& copier, const QList<PhotoItem>& targets,
                   const std::optional<QString>& chosenDestination,
                   const std::optional<QString>& source, bool intoDateFolders,
                   const std::optional<CopyService::Export>& exportRequest,
                   const std::stop_token& token) {
    PlannedJob planned;
    try {
        if (chosenDestination) {
            planned.destination = *chosenDestination;
            // A remembered destination on a drive that is not plugged in would otherwise
            // be made as an empty folder on the system disk, under the drive's mount point.
            if (MountTable().disconnectedDriveFolder(planned.destination)) {
                throw FileSystemError(
                    Texts::format(Texts::localized("The destination “%@” is on a drive that "
                                                   "isn't connected. Connect the drive, or "
                                                   "choose another destination."),
                                  {planned.destination}),
                    ENODEV);
            }
        } else {
            planned.destination = ShareService::makeJobFolder();
        }
        planned.plans = copier.planNow(targets, planned.destination, source, intoDateFolders,
                                       exportRequest, token);
    } catch (const CancellationError&) {
        planned.wasCancelled = true;
    } catch (...) {
        planned.failure = describeError(std::current_exception());
    }
    return planned;
}

bool isStillImage(const PhotoItem& item) {
    const std::optional<MediaKind> kind = MediaKinds::ofPath(item.url);
    return kind && *kind != MediaKind::video;
}

}  // namespace

void LibraryViewModel::startCopy(const std::optional<CopyService::Export>& exportRequest,
                                 const std::optional<SharingAnchor>& sharingFrom) {
    if (copyState_.isRunning()) {
        return;
    }
    QList<PhotoItem> targets = copyTargets(exportRequest);
    if (targets.isEmpty()) {
        desktop_.beep();
        return;
    }
    const bool shares = exportRequest && sharingFrom;
    std::optional<QString> destination;
    if (!shares) {
        if (!copyDestination_) {
            if (!chooseDestinationForJob(*this)) {
                return;
            }
            // Another window may have changed the marks while the panel was open.
            targets = copyTargets(exportRequest);
            if (targets.isEmpty()) {
                desktop_.beep();
                return;
            }
        }
        if (!copyDestination_) {
            return;
        }
        destination = copyDestination_;
    }
    QSet<QString> targetURLs;
    for (const PhotoItem& item : std::as_const(targets)) {
        targetURLs.insert(item.url);
    }
    setCopiedMarkedPhotos(targetURLs == checkedIDs_);
    setCopyInterruption(std::nullopt);

    copyTask_ = std::stop_source();
    CopyJob job;
    job.serial = ++copySerial_;
    job.targets = targets;
    job.destination = destination;
    job.source = sourceURL_;
    job.intoDateFolders = shares ? false : copiesIntoDateFolders_;
    job.exportRequest = exportRequest;
    job.ratings = ratings_;
    job.sidecarWrites = lastSidecarWrite_;
    job.sharingFrom = sharingFrom;
    job.token = copyTask_.get_token();
    // A lost card or drive interrupts the job that reads or writes it, whatever the
    // library shows by then.
    copyJobSource_ = job.source;
    copyJobDestination_ = job.destination;

    setCopyExport(exportRequest);
    setCopyState(CopyState::running({0, targets.size(), 0, 0, std::nullopt}));
    // Copied sidecars must carry the ratings given before the start.
    whenEnded(job.sidecarWrites, this, [this, job] { planCopyJob(job); });
}

QList<PhotoItem> LibraryViewModel::copyTargets(
    const std::optional<CopyService::Export>& exportRequest) const {
    if (exportRequest) {
        return exportItems_;
    }
    QList<PhotoItem> targets;
    std::copy_if(items_.cbegin(), items_.cend(), std::back_inserter(targets),
                 [&](const PhotoItem& item) { return checkedIDs_.contains(item.url); });
    return targets;
}

void LibraryViewModel::planCopyJob(const CopyJob& job) {
    const QFuture<PlannedJob> planning =
        TaskExecutor::shared().run(TaskPriority::userInitiated, [copier = copier_, job] {
            return planJob(copier, job.targets, job.destination, job.source, job.intoDateFolders,
                           job.exportRequest, job.token);
        });
    thenOnMainThread(planning, this, [this, job](const PlannedJob& planned) {
        if (planned.failure) {
            endCopyJob(CopyState::failed(*planned.failure));
            return;
        }
        // Stopped while planning (a re-copy compares every file already there): the job
        // ends as cancelled, with nothing copied.
        if (planned.wasCancelled) {
            CopyService::Report report;
            report.destination = planned.destination;
            report.wasCancelled = true;
            finishCopyJob(job, report);
            return;
        }
        copyJobDestination_ = planned.destination;
        thenOnMainThread(
            copier_.copy(planned.plans, planned.destination, job.ratings,
                         progressHandler(job.serial), job.token),
            this, [this, job](const CopyService::Report& report) { finishCopyJob(job, report); });
    });
}

CopyService::ProgressCallback LibraryViewModel::progressHandler(quint64 serial) {
    // Called on the copier's threads: it only hands each report to the main thread, where
    // it counts while this job is still the one running.
    QPointer<LibraryViewModel> self(this);
    return [self, serial](const CopyService::Progress& progress) {
        MainThread::post([self, serial, progress] {
            if (self && self->copySerial_ == serial && self->copyState_.isRunning()) {
                self->setCopyState(CopyState::running(progress));
            }
        });
    };
}

void LibraryViewModel::finishCopyJob(const CopyJob& job, const CopyService::Report& report) {
    const bool shares = job.exportRequest && job.sharingFrom;
    if (!shares || !report.failures.isEmpty() || report.wasCancelled) {
        endCopyJob(CopyState::finished(report));
        return;
    }
    endCopyJob(CopyState::idle());
    // The share picker opens only while the window it was asked from is still there.
    if (!report.exported.isEmpty() && job.sharingFrom->window) {
        desktop_.presentShare(report.exported, *job.sharingFrom);
    }
}

void LibraryViewModel::endCopyJob(const CopyState& state) {
    copyJobSource_.reset();
    copyJobDestination_.reset();
    setCopyState(state);
}

void LibraryViewModel::cancelCopy() {
    copyTask_.request_stop();
}

bool LibraryViewModel::chooseCopyDestination() {
    const std::optional<CopyDestinationChoice> choice = desktop_.chooseCopyDestination(
        copyDestination_.value_or(QString()), copiesIntoDateFolders_);
    if (!choice) {
        return false;
    }
    setCopyDestination(choice->folder);
    setCopiesIntoDateFolders(choice->intoDateFolders);
    return true;
}

void LibraryViewModel::showExportOptions(const QList<PhotoItem>& items,
                                         const std::optional<ExportLook>& look) {
    if (copyState_.isRunning()) {
        return;
    }
    if (std::none_of(items.cbegin(), items.cend(), isStillImage)) {
        desktop_.beep();
        return;
    }
    setExportItems(items);
    setPendingExportLook(look);
    setCopyState(CopyState::configuringExport());
}

}  // namespace sorvela
