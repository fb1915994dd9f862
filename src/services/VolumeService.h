#pragma once

#include <QFuture>
#include <QList>

#include "models/VolumeInfo.h"
#include "platform/MountTable.h"

namespace sorvela {

// The mounted volumes a user can open as a source: cards (removable or ejectable
// volumes) first, then the others, each group in file-manager name order. The order
// decides which card opens by default.
class VolumeService {
public:
    VolumeService() = default;
    explicit VolumeService(MountTable table) : table_(std::move(table)) {}

    // Lists the volumes on the shared executor; never fails (no answer is an empty list).
    QFuture<QList<VolumeInfo>> mountedVolumes() const;
    // The same, on the calling thread.
    QList<VolumeInfo> listVolumes() const;

    // Leaves out volumes that cannot be browsed, names nameless ones after their
    // folder, and orders them.
    static QList<VolumeInfo> volumes(const QList<MountedVolume>& mounted);

private:
    MountTable table_;
};

}  // namespace sorvela
