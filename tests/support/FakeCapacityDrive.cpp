/*
 * Runs a FUSE pass-through daemon (a Python script from the source tree) over a backing folder
 * inside a temporary folder under /media, and reports whether it came up. The constructor checks
 * the prerequisites, lays out the backing and mount folders and mounts; a failed step only records
 * a skip reason and leaves `ready_` false. `mount` starts the daemon and polls until the mount
 * point reports a FUSE file system; `unmount` takes the mount down and makes sure the daemon ends.
 * `remount` runs both in turn with a capacity of 0.
 */
#include "support/FakeCapacityDrive.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/mount.h>
#include <sys/vfs.h>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

// Compared against `f_type` from statfs to tell whether a FUSE file system is mounted at a path.
constexpr long fuseMagic = 0x65735546;

// False both when statfs fails (for instance the folder is missing) and when the path is on
// another file system, so a plain folder and a mount that is not up yet look alike.
bool isFuseMount(const QString& path) {
    struct statfs facts {};
    return ::statfs(QFile::encodeName(path).constData(), &facts) == 0 && facts.f_type == fuseMagic;
}

}  // namespace

// Each failed check returns with `ready_` still false and `skipReason_` set, so tests skip instead
// of failing.
FakeCapacityDrive::FakeCapacityDrive(const QStringList& folders, qint64 capacity, Reads reads)
    : reads_(reads) {
    if (!isRoot()) {
        fail(QStringLiteral("FUSE mounts need root here"));
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        fail(QStringLiteral("this machine has no /dev/fuse"));
        return;
    }
    QDir().mkpath(QStringLiteral("/media"));
    parent_ = std::make_unique<QTemporaryDir>(QStringLiteral("/media/sorvela-test-XXXXXX"));
    if (!parent_->isValid()) {
        fail(parent_->errorString());
        return;
    }
    // Folders are made in the backing folder before the daemon starts, so they already appear
    // through the mount once it is up.
    backing_ = parent_->filePath(QStringLiteral("kept"));
    mountPoint_ = parent_->filePath(QStringLiteral("FAKECARD"));
    QDir().mkpath(mountPoint_);
    for (const QString& folder : folders) {
        QDir().mkpath(backing_ + u'/' + folder);
    }
    // Whether the drive is usable is decided only by whether the daemon came up and mounted.
    ready_ = mount(capacity);
}

// Unmounting comes first, so the temporary folder is removed only once the mount point is no
// longer a mount and the daemon is gone.
FakeCapacityDrive::~FakeCapacityDrive() {
    unmount();
    parent_.reset();
}

// Returns false so that callers can write `return fail(...)` from bool functions.
bool FakeCapacityDrive::fail(const QString& reason) {
    skipReason_ = QStringLiteral("no fake-capacity drive: ") + reason;
    return false;
}

// The daemon gets the backing folder, mount point, capacity in bytes and read mode as arguments,
// in that order; its error output goes to the test's own.
bool FakeCapacityDrive::mount(qint64 capacity) {
    const QString script =
        QStringLiteral(SORVELA_SOURCE_DIR "/tests/support/fake_capacity_drive.py");
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter, which has Debian's fusepy.
    const char* reads = reads_ == Reads::cached     ? "cached"
                        : reads_ == Reads::changing ? "changing"
                                                    : "fresh";
    daemon_->start(
        QStringLiteral("/usr/bin/python3"),
        {script, backing_, mountPoint_, QString::number(capacity), QString::fromLatin1(reads)});
    if (!daemon_->waitForStarted(10'000)) {
        return fail(QStringLiteral("cannot start ") + script);
    }
    // Up to 20 seconds, scaled by the test slowdown factor, for the mount to appear.
    const QDeadlineTimer deadline(20'000 * SORVELA_TEST_SLOWDOWN);
    while (!isFuseMount(mountPoint_)) {
        // A daemon that exited ends the wait at once rather than at the deadline.
        if (daemon_->state() == QProcess::NotRunning || deadline.hasExpired()) {
            return fail(
                QStringLiteral("the FUSE pass-through did not mount (is python3-fusepy "
                               "installed?)"));
        }
        QThread::msleep(20);
    }
    return true;
}

// Without a daemon there is nothing mounted by this object, so this is a no-op and is safe to call
// twice.
void FakeCapacityDrive::unmount() {
    if (!daemon_) {
        return;
    }
    // A plain unmount is tried first; if it fails, for instance because the mount is busy, a lazy
    // detach takes the mount out of the tree anyway.
    if (isFuseMount(mountPoint_) && ::umount2(QFile::encodeName(mountPoint_).constData(), 0) != 0) {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    // Unmounting ends the daemon; one that hangs is ended by us.
    if (!daemon_->waitForFinished(10'000)) {
        // The daemon is killed only if it is still running ten seconds after the unmount.
        daemon_->kill();
        daemon_->waitForFinished(5'000);
    }
    daemon_.reset();
}

// Refuses when the drive never came up.
bool FakeCapacityDrive::remount() {
    if (!ready_) {
        return false;
    }
    unmount();
    // Capacity 0 passed to the new daemon, so nothing written after the remount is kept. If
    // mounting fails, the drive stays down and the skip reason says why.
    ready_ = mount(0);
    return ready_;
}

}  // namespace sorvela::test
