#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace sorvela {

// Tells when volumes are mounted and unmounted, by mount point.
//
// The kernel flags the mount table (/proc/self/mountinfo) with a priority event whenever
// it changes; the watcher waits for that event in the event loop of its thread (no
// polling on a timer), reads the table again and reports the difference. The system's
// own mounts (pseudo file systems, system folders, bind mounts) are not reported, as
// they are no volumes a user could browse.
class MountWatcher : public QObject {
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent = nullptr);
    // Watches another mount table: tests describe a machine in a file.
    explicit MountWatcher(const QString& mountInfo, QObject* parent = nullptr);
    ~MountWatcher() override;

    // Whether the mount table could be opened; without it nothing is ever reported.
    bool isWatching() const;

    // Reads the table now and reports what changed since the last reading. The watcher
    // does this by itself when the kernel flags a change.
    void checkForChanges();

signals:
    void volumeMounted(const QString& mountPoint);
    void volumeUnmounted(const QString& mountPoint);

private:
    // The mounts in table order, each as its device and mount point.
    using Mounts = QStringList;
    Mounts readMounts();

    QString path_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    Mounts mounts_;
};

}  // namespace sorvela
