#include "services/BatchNaming.h"

#include <QHash>
#include <QSet>

#include <utility>

#include "models/FileURL.h"
#include "platform/FileSystemError.h"
#include "platform/ParallelFor.h"

namespace sorvela {

using StagedCopy::Outcome;

namespace {

// The staged files of a batch that wait for a name.
QList<StagedCopy::File*> awaitingNames(BatchNaming::Batch& batch) {
    QList<StagedCopy::File*> files;
    for (auto& shot : batch) {
        for (auto& file : shot) {
            if (file.awaitsName()) {
                files.append(&file);
            }
        }
    }
    return files;
}

}  // namespace

BatchNaming::BatchNaming(VolumeOf volumeOf) : volumeOf_(std::move(volumeOf)) {}

BatchNaming::Batch BatchNaming::name(Batch batch) {
    const QList<StagedCopy::File*> files = awaitingNames(batch);
    if (files.isEmpty() && !named_.empty()) {
        // Nothing of it waits for a sync: it waits with the batch named before, so that
        // shots stay in their order.
        for (auto& shot : batch) {
            named_.push_back(std::move(shot));
        }
        return {};
    }
    syncVolumes(files);
    Batch done = confirmNames();
    makeDataDurable(files);
    // Reads from the device wait on it one request at a time: several files at once keep
    // it busy. Each reader touches its own files only.
    parallelFor(int(files.size()), [&files](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            StagedCopy::checkOnDevice(*files[i]);
        }
    });
    if (files.isEmpty()) {
        for (auto& shot : batch) {
            done.push_back(std::move(shot));
        }
        return done;
    }
    holdFolders(files);
    for (auto& shot : batch) {
        QList<StagedCopy::File*> shotFiles;
        for (auto& file : shot) {
            shotFiles.append(&file);
        }
        StagedCopy::publishShot(shotFiles);
    }
    named_ = std::move(batch);
    namedFiles_ = files;
    return done;
}

BatchNaming::Batch BatchNaming::settle() {
    syncVolumes({});
    return confirmNames();
}

// One sync of each volume that holds the batch's data or the names of the batch named
// before. Network and FUSE volumes are left out: their sync does not reach the device,
// so their files were flushed as they were staged, and their folders are on their own.
void BatchNaming::syncVolumes(const QList<StagedCopy::File*>& files) {
    QSet<VolumeSync*> due;
    for (const StagedCopy::File* file : files) {
        due.insert(&volumeOf_(file->plan->destination));
    }
    for (const auto& [path, named] : namedFolders_) {
        due.insert(named.volume);
    }
    for (VolumeSync* volume : due) {
        if (volume->reachesDevice()) {
            volume->sync();
        }
    }
}

// A failure the sync reported may concern any file written before it, in this batch or a
// later one, so every file written before a report is asked on its own descriptor.
void BatchNaming::makeDataDurable(const QList<StagedCopy::File*>& files) {
    for (StagedCopy::File* file : files) {
        if (volumeOf_(file->plan->destination).reportedSince(file->volumeFailuresBefore)) {
            StagedCopy::confirmData(*file);
        }
    }
}

// Where the sync of the volume does not reach the device or reported a failure (which may
// be another file's), each folder of the named batch is synced on its own. A folder that
// cannot confirm its names fails the batch's files in it (they stand under their names,
// but may not after a crash).
BatchNaming::Batch BatchNaming::confirmNames() {
    QHash<QString, int> failures;
    for (const auto& [path, named] : namedFolders_) {
        if (!named.volume->reachesDevice() ||
            named.volume->reportedSince(named.volumeFailuresBefore)) {
            if (const int failure = named.folder->sync(); failure != 0) {
                failures.insert(path, failure);
            }
        }
    }
    for (StagedCopy::File* file : namedFiles_) {
        const int failure = failures.value(FileURL::folder(file->destination));
        if (failure != 0 && file->outcome.kind == Outcome::Kind::copied) {
            file->outcome = Outcome::failed(
                FileSystemError::fromErrno("Couldn't save", file->destination, failure)
                    .description());
        }
    }
    namedFolders_.clear();
    namedFiles_.clear();
    return std::exchange(named_, {});
}

void BatchNaming::holdFolders(const QList<StagedCopy::File*>& files) {
    for (const StagedCopy::File* file : files) {
        const QString folder = FileURL::folder(file->plan->destination);
        if (file->awaitsName() && !namedFolders_.contains(folder)) {
            VolumeSync& volume = volumeOf_(file->plan->destination);
            namedFolders_.emplace(folder, NamedFolder{std::make_unique<FolderSync>(folder), &volume,
                                                      volume.failuresReported()});
        }
    }
}

}  // namespace sorvela
