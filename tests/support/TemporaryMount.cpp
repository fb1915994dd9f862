/*
 * Mounts tmpfs RAM disks under a fresh /media/sorvela-test-XXXXXX folder, which needs root. path_
 * is set only after the first mount succeeds, so an empty path_ marks a failed setup for isMounted
 * and the destructor. The other methods unmount, mount again with the first options, nest a second
 * disk, or make a mount read-only.
 */
#include "support/TemporaryMount.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The options go to tmpfs as its mount data, e.g. "size=16m".
bool mountRamDisk(const QString& path, const QString& options) {
    return ::mount("tmpfs", native(path).constData(), "tmpfs", 0, options.toUtf8().constData()) ==
           0;
}

}  // namespace

TemporaryMount::TemporaryMount(const QString& name, const QString& options) {
    if (!isRoot()) {
        skipReason_ = QStringLiteral("mounting a RAM disk needs root");
        return;
    }
    // Made first because the folder may be missing on a test machine.
    QDir().mkpath(QStringLiteral("/media"));
    parent_ = std::make_unique<QTemporaryDir>(QStringLiteral("/media/sorvela-test-XXXXXX"));
    if (!parent_->isValid()) {
        skipReason_ = QStringLiteral("no media folder to mount in: ") + parent_->errorString();
        return;
    }
    // The mount point lies inside parent_, which removes its folder when it is destroyed, after
    // the destructor body has unmounted.
    const QString point = parent_->filePath(name);
    QDir().mkpath(point);
    if (!mountRamDisk(point, options)) {
        skipReason_ = QStringLiteral("this machine does not allow tmpfs mounts: ") +
                      QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    path_ = point;
    options_ = options;
}

// Reuses the options of the first mount; without one, path_ is empty and the mount fails.
bool TemporaryMount::mount() {
    return mountRamDisk(path_, options_);
}

TemporaryMount::~TemporaryMount() {
    if (!path_.isEmpty()) {
        // Detaching also takes the mounts nested inside, and works while files are open.
        ::umount2(native(path_).constData(), MNT_DETACH);
    }
}

// Matching the path with a space on each side keeps /…/CARD from matching /…/CARD2 in the mount
// table.
bool TemporaryMount::isMounted() const {
    if (path_.isEmpty()) {
        return false;
    }
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    return table.readAll().contains(" " + native(path_) + " ");
}

bool TemporaryMount::mountInside(const QString& relative, const QString& options) {
    const QString point = filePath(relative);
    QDir().mkpath(point);
    return mountRamDisk(point, options);
}

// A remount changes the flags of an existing mount, so no source or file system type is passed.
bool TemporaryMount::remountReadOnly(const QString& path) {
    return ::mount(nullptr, native(path).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
           0;
}

// Without `lazily` the call fails while files on the mount are still open.
bool TemporaryMount::unmount(bool lazily) {
    return ::umount2(native(path_).constData(), lazily ? MNT_DETACH : 0) == 0;
}

}  // namespace sorvela::test
