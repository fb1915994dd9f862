#include "platform/WriteBackSync.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

namespace sorvela {

namespace {

int openFolder(const QString& folder, int& error) {
    const int fd = ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    return fd;
}

// Disk file systems whose sync of the volume writes and waits for all data, metadata and
// the journal. exFAT and NTFS are not in the kernel's list of magic numbers.
bool syncOfVolumeReachesDevice(int fd) {
    struct statfs facts {};
    if (fd < 0 || ::fstatfs(fd, &facts) != 0) {
        return false;
    }
    constexpr unsigned long exfatMagic = 0x2011BAB0;
    constexpr unsigned long ntfs3Magic = 0x7366746E;
    constexpr unsigned long f2fsMagic = 0xF2F52010;
    constexpr unsigned long hfsPlusMagic = 0x482B;
    switch (static_cast<unsigned long>(facts.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 share it
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case exfatMagic:
        case ntfs3Magic:
        case f2fsMagic:
        case hfsPlusMagic:
        case TMPFS_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

VolumeSync::VolumeSync(const QString& folder) : fd_(openFolder(folder, openError_)) {
    reachesDevice_ = syncOfVolumeReachesDevice(fd_);
}

VolumeSync::~VolumeSync() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<quint64> VolumeSync::identityOf(const QString& folder) {
    struct stat facts {};
    if (::stat(folder.toUtf8().constData(), &facts) != 0) {
        return std::nullopt;
    }
    return static_cast<quint64>(facts.st_dev);
}

int VolumeSync::sync() {
    // Without its descriptor nothing can be proved: every sync counts as a failure, so
    // every file is asked on its own.
    const int failure = fd_ < 0 ? openError_ : (::syncfs(fd_) == 0 ? 0 : errno);
    if (failure != 0) {
        ++failures_;
    }
    return failure;
}

FolderSync::FolderSync(const QString& folder) : fd_(openFolder(folder, openError_)) {}

FolderSync::~FolderSync() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FolderSync::sync() {
    if (fd_ < 0) {
        return openError_;
    }
    if (::fsync(fd_) == 0) {
        return 0;
    }
    const int failure = errno;
    const bool cannotSyncFolders = failure == EINVAL || failure == ENOTSUP || failure == ENOSYS;
    return cannotSyncFolders ? 0 : failure;
}

}  // namespace sorvela
