#pragma once

// How a copy job brings its staged copies to the device under their names with few syncs
// of the volume. A batch's temporary files are made durable by one sync of each volume
// they are on, read back from the device to see that it kept them, and only then named;
// the names become durable with the next sync, the one that makes the next batch's data
// durable, and only then are the batch's files final. A job of n batches so syncs each
// volume n + 1 times rather than 2n. Private to CopyService.

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/WriteBackSync.h"
#include "services/StagedCopy.h"

namespace sorvela {

class BatchNaming {
public:
    using Batch = std::vector<StagedCopy::Shot>;
    // The volume a destination is on, held open since before the job's first write.
    using VolumeOf = std::function<VolumeSync&(const QString& destination)>;

    explicit BatchNaming(VolumeOf volumeOf);

    // Makes the batch's data durable, and with the same sync the names of the batch named
    // before; reads the batch's copies back and names those the device kept. Returns the
    // shots whose outcomes are now final, in the order they came: the batch named before,
    // and then this one if it named nothing.
    Batch name(Batch batch);
    // Makes the names of the batch named last durable, and returns its shots.
    Batch settle();

private:
    // Each folder of the named batch, held open from before its new names were made.
    struct NamedFolder {
        std::unique_ptr<FolderSync> folder;
        VolumeSync* volume = nullptr;
        quint64 volumeFailuresBefore = 0;
    };

    void syncVolumes(const QList<StagedCopy::File*>& files);
    void makeDataDurable(const QList<StagedCopy::File*>& files);
    Batch confirmNames();
    void holdFolders(const QList<StagedCopy::File*>& files);

    const VolumeOf volumeOf_;
    // The batch named last, whose names wait for the next sync; the files that got names,
    // which point into it (moving the batch keeps every shot's files where they are).
    Batch named_;
    QList<StagedCopy::File*> namedFiles_;
    std::map<QString, NamedFolder> namedFolders_;
};

}  // namespace sorvela
