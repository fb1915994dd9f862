#include "support/FailingVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Runs a system tool; its output, or none with `error` set.
std::optional<QByteArray> run(const QString& tool, const QStringList& arguments, QString& error) {
    const QString program =
        QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (program.isEmpty()) {
        error = tool + " is not installed";
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error =
            tool + " failed: " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool allocate(const QString& path, qint64 bytes) {
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool done = ::fallocate(fd, 0, 0, bytes) == 0;
    ::close(fd);
    return done;
}

// Creates and removes many long names in `folder`, so that it keeps enough blocks for the
// names and temporary files of a test without asking for new ones.
void growFolder(const QString& folder) {
    const QString stem = folder + QStringLiteral("/grow-") + QString(48, u'x') + u'-';
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(native(stem + QString::number(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    for (int i = 0; i < 1000; ++i) {
        ::unlink(native(stem + QString::number(i)).constData());
    }
}

bool syncVolume(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = ::syncfs(fd) == 0;
    ::close(fd);
    return done;
}

void detachLoopDevice(QString& device) {
    if (device.isEmpty()) {
        return;
    }
    // A device still held (a lazily detached mount) is cleared when released.
    const int fd = ::open(native(device).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::ioctl(fd, LOOP_CLR_FD, 0);
        ::close(fd);
    }
    device.clear();
}

void unmount(QString& mountPoint) {
    if (!mountPoint.isEmpty() && ::umount2(native(mountPoint).constData(), 0) != 0) {
        // Still in use: detached now, released with its last user.
        ::umount2(native(mountPoint).constData(), MNT_DETACH);
    }
    mountPoint.clear();
}

}  // namespace

FailingVolume::FailingVolume(const QStringList& folders, qint64 room, qint64 size,
                             ShortWrites shortWrites) {
    ready_ = setUp(folders, room, size, shortWrites);
    if (!ready_) {
        tearDown();
    }
}

FailingVolume::~FailingVolume() {
    tearDown();
}

bool FailingVolume::fail(const QString& reason) {
    skipReason_ = QStringLiteral("no failing volume: ") + reason;
    return false;
}

bool FailingVolume::setUp(const QStringList& folders, qint64 room, qint64 size,
                          ShortWrites shortWrites) {
    if (!isRoot()) {
        return fail(QStringLiteral("loop devices and mounts need root"));
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control"))) {
        return fail(QStringLiteral("this machine has no loop devices"));
    }
    QDir().mkpath(QStringLiteral("/media"));
    parent_ = std::make_unique<QTemporaryDir>(QStringLiteral("/media/sorvela-test-XXXXXX"));
    if (!parent_->isValid()) {
        return fail(parent_->errorString());
    }
    backingPoint_ = parent_->filePath(QStringLiteral("backing"));
    const QString mountPoint = parent_->filePath(QStringLiteral("FAILING"));
    QDir().mkpath(backingPoint_);
    QDir().mkpath(mountPoint);

    // The RAM disk that stands for the device's storage.
    const QByteArray backingOptions = "size=" + QByteArray::number(size + (1 << 20));
    if (::mount("sorvela-failing-volume", native(backingPoint_).constData(), "tmpfs", 0,
                backingOptions.constData()) != 0) {
        return fail(QStringLiteral("cannot mount a RAM disk: ") + systemError());
    }
    backingMounted_ = true;
    // The device: an image of the volume's size, every block of it backed.
    const QString image = backingPoint_ + QStringLiteral("/volume.img");
    if (!allocate(image, size)) {
        return fail(QStringLiteral("cannot make the image: ") + systemError());
    }
    QString error;
    if (!run(QStringLiteral("mkfs.ext4"),
             {"-q", "-F", "-b", "4096", "-m", "0", "-E",
              "nodiscard,lazy_itable_init=0,lazy_journal_init=0", image},
             error)) {
        return fail(error);
    }
    // mkfs may leave holes where it means zeros (unused inode tables): those are backed
    // again, so that no metadata the file system writes can fail.
    if (!allocate(image, size)) {
        return fail(QStringLiteral("cannot back the image: ") + systemError());
    }
    const auto device = run(QStringLiteral("losetup"), {"--show", "-f", image}, error);
    if (!device) {
        return fail(error);
    }
    loopDevice_ = QString::fromLocal8Bit(*device).trimmed();
    // A loop device passes a write the RAM disk took only in part as done: at the edge of
    // the room, part of a request would be lost without a word. Requests of one page each
    // are taken whole or refused; requests as large as the device allows (a loop device
    // used before may keep a limit) are not.
    const QString queue = QStringLiteral("/sys/block/") + QFileInfo(loopDevice_).fileName() +
                          QStringLiteral("/queue/");
    QByteArray requestLimit = "4\n";
    if (shortWrites == ShortWrites::acknowledged) {
        QFile largest(queue + QStringLiteral("max_hw_sectors_kb"));
        if (!largest.open(QIODevice::ReadOnly)) {
            return fail(QStringLiteral("cannot read the loop device's largest request"));
        }
        requestLimit = largest.readAll();
    }
    QFile limit(queue + QStringLiteral("max_sectors_kb"));
    if (!limit.open(QIODevice::WriteOnly) || limit.write(requestLimit) != requestLimit.size() ||
        !limit.flush()) {
        return fail(QStringLiteral("cannot set the size of the loop device's requests"));
    }
    limit.close();
    if (::mount(native(loopDevice_).constData(), native(mountPoint).constData(), "ext4", 0,
                nullptr) != 0) {
        return fail(QStringLiteral("cannot mount ") + loopDevice_ + u':' + u' ' + systemError());
    }
    mountPoint_ = mountPoint;

    for (const QString& folder : folders) {
        if (!QDir().mkpath(filePath(folder))) {
            return fail(QStringLiteral("cannot create ") + folder);
        }
        growFolder(filePath(folder));
    }
    growFolder(mountPoint_);
    if (!syncVolume(mountPoint_)) {
        return fail(QStringLiteral("cannot sync the new volume: ") + systemError());
    }
    // The file system's free blocks become holes in the image: trimming a loop device
    // punches them out of its backing file.
    struct fstrim_range everything {};
    everything.len = ULLONG_MAX;
    const int volume = ::open(native(mountPoint_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool trimmed = volume >= 0 && ::ioctl(volume, FITRIM, &everything) == 0;
    const QString trimError = systemError();
    if (volume >= 0) {
        ::close(volume);
    }
    if (!trimmed) {
        return fail(QStringLiteral("cannot trim the volume's free blocks: ") + trimError);
    }
    // Only `room` bytes of those holes can be filled again.
    if (!leaveRoom(room)) {
        return fail(QStringLiteral("cannot leave just the room asked for"));
    }
    return true;
}

bool FailingVolume::leaveRoom(qint64 room) {
    // The RAM disk is kept full but for `room` bytes by a file beside the image.
    struct statvfs facts {};
    if (!backingMounted_ || ::statvfs(native(backingPoint_).constData(), &facts) != 0) {
        return false;
    }
    const QString filler = backingPoint_ + QStringLiteral("/filler");
    const qint64 current = QFileInfo(filler).size();
    const qint64 size = current + qint64(facts.f_bavail) * qint64(facts.f_frsize) - room;
    if (size < 0) {
        return false;
    }
    if (size <= current) {
        return size == current || ::truncate(native(filler).constData(), size) == 0;
    }
    return allocate(filler, size);
}

bool FailingVolume::remount() {
    if (!volumeMounted()) {
        return false;
    }
    syncVolume(mountPoint_);
    if (::umount2(native(mountPoint_).constData(), 0) != 0) {
        return false;
    }
    // Unmounting forgets the volume's files; the page cache may still hold the device's
    // blocks, so they go too. Only this device's: dropping the whole machine's cache would
    // take the pages other tests running beside this one keep on purpose.
    if (const int device = ::open(native(loopDevice_).constData(), O_RDONLY | O_CLOEXEC);
        device >= 0) {
        ::ioctl(device, BLKFLSBUF, 0);
        ::close(device);
    }
    if (::mount(native(loopDevice_).constData(), native(mountPoint_).constData(), "ext4", 0,
                nullptr) != 0) {
        mountPoint_.clear();
        return false;
    }
    return true;
}

bool FailingVolume::mountSnapshot() {
    if (!volumeMounted() || !snapshotPoint_.isEmpty()) {
        return false;
    }
    // Whatever the kernel has not yet written back is not in the image: copying it is
    // cutting the power.
    const QString copy = parent_->filePath(QStringLiteral("snapshot.img"));
    QString error;
    if (!run(QStringLiteral("cp"), {"--sparse=always", backingPoint_ + "/volume.img", copy},
             error)) {
        return false;
    }
    const auto device = run(QStringLiteral("losetup"), {"--show", "-f", copy}, error);
    if (!device) {
        return false;
    }
    snapshotDevice_ = QString::fromLocal8Bit(*device).trimmed();
    const QString mountPoint = parent_->filePath(QStringLiteral("SNAPSHOT"));
    QDir().mkpath(mountPoint);
    if (::mount(native(snapshotDevice_).constData(), native(mountPoint).constData(), "ext4", 0,
                nullptr) != 0) {
        return false;
    }
    snapshotPoint_ = mountPoint;
    return true;
}

bool FailingVolume::volumeMounted() const {
    return !mountPoint_.isEmpty();
}

void FailingVolume::tearDown() {
    unmount(snapshotPoint_);
    detachLoopDevice(snapshotDevice_);
    unmount(mountPoint_);
    detachLoopDevice(loopDevice_);
    if (backingMounted_ && ::umount2(native(backingPoint_).constData(), 0) != 0) {
        ::umount2(native(backingPoint_).constData(), MNT_DETACH);
    }
    backingMounted_ = false;
    parent_.reset();
}

}  // namespace sorvela::test
