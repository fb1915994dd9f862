#include "platform/CardFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystemError.h"

namespace sorvela {
namespace {

// Closes `fd` and fails with `code`, which close() must not overwrite.
int refuse(int fd, int code) {
    ::close(fd);
    errno = code;
    return -1;
}

}  // namespace

int openCardFile(const QString& path, int flags) {
    // Without O_NONBLOCK, opening a pipe waits for a writer and opening a device may wait
    // for its medium; a regular file opens the same either way.
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0 && errno == EWOULDBLOCK) {
        // Only a regular file answers so: another program holds a lease on it (a file
        // server, say), which it is asked to give up. Its open waits for that, at most for
        // the system's lease-break time, as it always did.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | flags);
    }
    if (fd < 0) {
        return -1;
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return refuse(fd, errno);
    }
    if (!S_ISREG(facts.st_mode)) {
        return refuse(fd, S_ISDIR(facts.st_mode) ? EISDIR : FileSystemError::notAFile);
    }
    // Reads wait for the card as before: a regular file on some network and FUSE volumes
    // would otherwise answer a slow read with EAGAIN.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        return refuse(fd, errno);
    }
    return fd;
}

bool openCardFile(const QString& path, QFile& file) {
    const int fd = openCardFile(path);
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

}  // namespace sorvela
