#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace sorvela {

// Tells the library when a volume is mounted or unmounted. This base never reports
// anything; the app installs one that watches the system's mount table, and tests emit
// the signal themselves.
class MountMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Emitted on the main thread. The volume's mount point when the system names it.
    void mountsChanged(const std::optional<QString>& volumeURL, bool didUnmount);
};

}  // namespace sorvela
