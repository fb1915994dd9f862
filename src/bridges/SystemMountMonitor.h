#pragma once

#include "platform/MountWatcher.h"
#include "viewmodels/MountMonitor.h"

namespace sorvela {

// The library's mount notifications, taken from the system's mount table.
class SystemMountMonitor : public MountMonitor {
    Q_OBJECT

public:
    explicit SystemMountMonitor(QObject* parent = nullptr);

private:
    MountWatcher watcher_;
};

}  // namespace sorvela
