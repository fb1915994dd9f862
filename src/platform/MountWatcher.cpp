#include "platform/MountWatcher.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/MountTable.h"

namespace sorvela {

namespace {

// A mount's identity in the table: the same device mounted at the same point.
QString mountKey(const MountInfoEntry& entry) {
    return QStringLiteral("%1:%2 ").arg(entry.major).arg(entry.minor) + entry.mountPoint;
}

QString mountPointOf(const QString& key) {
    return key.mid(key.indexOf(u' ') + 1);
}

// The mounts of `table` that `other` does not list (as often as they are listed more).
QStringList missingFrom(const QStringList& other, const QStringList& table) {
    QHash<QString, int> counts;
    for (const QString& mount : other) {
        counts[mount] += 1;
    }
    QStringList missing;
    for (const QString& mount : table) {
        if (counts.value(mount) > 0) {
            counts[mount] -= 1;
        } else {
            missing.append(mount);
        }
    }
    return missing;
}

}  // namespace

MountWatcher::MountWatcher(QObject* parent)
    : MountWatcher(QStringLiteral("/proc/self/mountinfo"), parent) {}

MountWatcher::MountWatcher(const QString& mountInfo, QObject* parent)
    : QObject(parent), path_(mountInfo) {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    mounts_ = readMounts();
    // The mount table signals a change as an exceptional condition (POLLPRI, with
    // POLLERR), which is what an exception notifier waits for.
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &MountWatcher::checkForChanges);
}

MountWatcher::~MountWatcher() {
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool MountWatcher::isWatching() const {
    return fd_ >= 0;
}

MountWatcher::Mounts MountWatcher::readMounts() {
    // Reading the table from its start is also what clears the kernel's change flag.
    QByteArray text;
    if (::lseek(fd_, 0, SEEK_SET) == 0) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            text.append(buffer, got);
        }
    }
    Mounts mounts;
    for (const MountInfoEntry& entry : MountTable::parse(text)) {
        if (!MountTable::isHidden(entry)) {
            mounts.append(mountKey(entry));
        }
    }
    return mounts;
}

void MountWatcher::checkForChanges() {
    if (fd_ < 0) {
        return;
    }
    const Mounts now = readMounts();
    const Mounts before = std::exchange(mounts_, now);
    // Unmounts first, so that a volume replaced at the same point goes before it comes;
    // each in the order of the table.
    for (const QString& mount : missingFrom(now, before)) {
        emit volumeUnmounted(mountPointOf(mount));
    }
    for (const QString& mount : missingFrom(before, now)) {
        emit volumeMounted(mountPointOf(mount));
    }
}

}  // namespace sorvela
