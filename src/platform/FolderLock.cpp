/*
 * Opens the folder read-only and takes an exclusive flock on its descriptor, retrying calls cut
 * short by a signal; the lock lasts until the destructor closes that descriptor.
 */
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystemError.h"

namespace sorvela {

FolderLock::FolderLock(const QString& folder) {
    fd_ = ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        throw FileSystemError::fromErrno("Couldn't lock the folder", folder, errno);
    }
    // Any failure other than EINTR, such as a file system that cannot lock, closes the descriptor
    // and returns unlocked instead of throwing, so naming goes on without the lock.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace sorvela
