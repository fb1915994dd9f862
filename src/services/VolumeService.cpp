/*
 * Turns the mount table's entries into the volume list offered as sources. mountedVolumes copies
 * the table into a task on the shared executor; that task builds a fresh VolumeService and calls
 * listVolumes. listVolumes reads the table and hands the entries to volumes, which filters, names
 * and orders them.
 */
#include "services/VolumeService.h"

#include <algorithm>
#include <vector>

#include "models/FileURL.h"
#include "platform/TaskExecutor.h"
#include "utilities/FileNameOrder.h"

namespace sorvela {

namespace {

QString lastPathComponent(const QString& path) {
    // The root keeps "/" as its name instead of going through file-name extraction.
    if (path == QLatin1String("/")) {
        return path;
    }
    return FileURL::fileName(FileURL::standardized(path)).toString();
}

}  // namespace

QFuture<QList<VolumeInfo>> VolumeService::mountedVolumes() const {
    // The table is captured by copy, so the task never refers to this service, which may be gone
    // by the time it runs.
    return TaskExecutor::shared().run(TaskPriority::userInitiated,
                                      [table = table_] { return VolumeService(table).listVolumes(); });
}

QList<VolumeInfo> VolumeService::listVolumes() const {
    // A table that gives no answer counts as no volumes, so this never fails.
    return volumes(table_.mountedVolumes().value_or(QList<MountedVolume>()));
}

QList<VolumeInfo> VolumeService::volumes(const QList<MountedVolume>& mounted) {
    struct Listed {
        VolumeInfo volume;
        FileNameOrder::Key nameKey;
    };
    const FileNameOrder order;
    std::vector<Listed> listed;
    for (const MountedVolume& entry : mounted) {
        // Compared with false, so only entries known to be unbrowsable are dropped.
        if (entry.isBrowsable == false) {
            continue;
        }
        VolumeInfo volume;
        volume.url = entry.path;
        volume.name = entry.name && !entry.name->isEmpty() ? *entry.name
                                                           : lastPathComponent(entry.path);
        // A volume that is either removable or ejectable counts as a card; an unknown value counts
        // as neither.
        volume.isRemovable = entry.isRemovable.value_or(false) || entry.isEjectable.value_or(false);
        volume.totalCapacity = entry.totalCapacity;
        volume.availableCapacity = entry.availableCapacity;
        // Each name's sort key is made once here rather than in every comparison.
        listed.push_back({volume, order.key(volume.name)});
    }
    // Cards come first, then names in key order; stable, so equal keys keep mount order. For
    // example, Data (fixed), CARD2 and CARD1 become CARD1, CARD2, Data.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.volume.isRemovable != b.volume.isRemovable) {
            return a.volume.isRemovable;
        }
        return a.nameKey < b.nameKey;
    });
    QList<VolumeInfo> result;
    for (Listed& entry : listed) {
        result.append(std::move(entry.volume));
    }
    return result;
}

}  // namespace sorvela
