/*
 * Turns the mount watcher's signals into mountsChanged with the mount point, passing false for a
 * mount and true for an unmount.
 */
#include "bridges/SystemMountMonitor.h"

namespace sorvela {

SystemMountMonitor::SystemMountMonitor(QObject* parent) : MountMonitor(parent) {
    connect(&watcher_, &MountWatcher::volumeMounted, this,
            [this](const QString& mountPoint) { emit mountsChanged(mountPoint, false); });
    connect(&watcher_, &MountWatcher::volumeUnmounted, this,
            [this](const QString& mountPoint) { emit mountsChanged(mountPoint, true); });
}

}  // namespace sorvela
