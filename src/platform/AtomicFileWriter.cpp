#include "platform/AtomicFileWriter.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CardFile.h"
#include "platform/DeviceReadBack.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"

namespace sorvela {

namespace {

const QLatin1StringView temporaryPrefix(".sorvela-");
const QLatin1StringView temporarySuffix(".partial");

QString randomTemporaryName() {
    const quint64 value = QRandomGenerator::global()->generate64();
    return temporaryPrefix + QString::number(value, 16).rightJustified(16, u'0') + temporarySuffix;
}

// Asks the folder itself to record the new name, so that a crash right after the rename
// cannot lose it. Best effort: some file systems refuse to sync a folder.
void syncFolderOf(const QString& path) {
    FileOperations::syncFolder(QFileInfo(path).absolutePath());
}

// Whether `name` (in the folder open at `folderFd`, or AT_FDCWD) still leads to the file
// open at `fd`: a sweep may have removed it, and another file may have taken the name since.
bool stillNames(int folderFd, const char* name, int fd) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Makes a fresh hidden temporary file in `folder`, locked for the writer's life; -1 with
// errno set when it cannot. Between its creation and the lock, a sweep may take the file
// for abandoned and remove it: the writer then sees the lock refused, or its name no
// longer leading to its file, and starts afresh under a new name.
int createTemporary(const QString& folder, QString& name) {
    // A clash of 64 random bits means something else is making these names; a few tries
    // tell that apart from bad luck.
    int code = EEXIST;
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = folder + u'/' + randomTemporaryName();
        const QByteArray path = name.toUtf8();
        const int fd =
            ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            code = errno;
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int refused = errno;
            ::close(fd);
            if (refused == EWOULDBLOCK) {
                continue;  // a sweep holds it, and removes it
            }
            // A file nobody can tell from an abandoned one must not be written.
            ::unlink(path.constData());
            code = refused;
            break;
        }
        if (stillNames(AT_FDCWD, path.constData(), fd)) {
            return fd;
        }
        ::close(fd);
    }
    name.clear();
    errno = code;
    return -1;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(QString path) : path_(std::move(path)) {
    fd_ = createTemporary(QFileInfo(path_).absolutePath(), temporary_);
    if (fd_ < 0) {
        throw FileSystemError::fromErrno("Couldn't save", path_, errno);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (published_) {
        finish();
    } else if (!committed_) {
        discard();
    }
}

void AtomicFileWriter::fail(const char* what, int code) {
    discard();
    throw FileSystemError::fromErrno(what, path_, code);
}

void AtomicFileWriter::discard() {
    // Removed while still locked, as it is renamed: a sweep never finds it unlocked.
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.toUtf8().constData());
        temporary_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void AtomicFileWriter::write(QByteArrayView bytes) {
    if (fd_ < 0) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Couldn't save", errno);
        }
        if (written == 0) {
            fail("Couldn't save", EIO);
        }
        digest_.add(data, size_t(written));
        data += written;
        left -= written;
    }
}

void AtomicFileWriter::commit(Naming naming) {
    if (fd_ < 0 || committed_) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    const QByteArray target = path_.toUtf8();
    if (naming == Naming::replace) {
        struct stat facts {};
        if (::stat(target.constData(), &facts) == 0 && S_ISREG(facts.st_mode)) {
            ::fchmod(fd_, facts.st_mode & 0777);
        }
    }
    // Only data that reached the device may get the final name: a full disk or a pulled
    // card shows up here, not as a short file that claims to be complete.
    if (::fdatasync(fd_) != 0) {
        fail("Couldn't save", errno);
    }
    // Named while still open and locked: closed first, it would stand unlocked under its
    // temporary name, where a sweep takes it for abandoned.
    if (naming == Naming::replace) {
        if (::rename(temporary_.toUtf8().constData(), target.constData()) != 0) {
            fail("Couldn't save", errno);
        }
    } else {
        try {
            FileOperations::moveWithoutReplacing(temporary_, path_);
        } catch (...) {
            discard();
            throw;
        }
    }
    committed_ = true;
    temporary_.clear();
    // The data reached the device above; closing has nothing left to report.
    ::close(fd_);
    fd_ = -1;
    syncFolderOf(path_);
}

void AtomicFileWriter::syncData() {
    if (fd_ < 0 || published_ || committed_) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    if (::fdatasync(fd_) != 0) {
        fail("Couldn't save", errno);
    }
}

void AtomicFileWriter::copyFrom(const QString& source) {
    if (fd_ < 0) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    if (FileOperations::copyInto(source, fd_, &digest_) ==
        FileOperations::Digested::fromSourceAfter) {
        sourceReadAgain_ = source;
    }
}

void AtomicFileWriter::checkOnDevice() {
    if (fd_ < 0 || published_ || committed_) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    bool kept = false;
    try {
        kept = DeviceReadBack::holdsWritten(fd_, temporary_, digest_);
    } catch (const FileSystemError& failure) {
        discard();
        // Named after the file it stands for, not the temporary one.
        throw FileSystemError::fromErrno("Couldn't save", path_, failure.code());
    }
    if (kept) {
        return;
    }
    discard();
    if (!sourceReadAgain_.isEmpty()) {
        checkSourceGivesDigest();
    }
    throw FileSystemError::notKept(path_);
}

void AtomicFileWriter::checkSourceGivesDigest() const {
    // The digest is of a second read of the source, and the copy holds the first: when the
    // source now reads otherwise again, it is the side that changes, whatever the copy
    // holds. A source that reads the same both times leaves the drive to blame.
    const int fd = openCardFile(sourceReadAgain_);
    if (fd < 0) {
        throw FileSystemError::fromErrno("Couldn't read", sourceReadAgain_, errno);
    }
    bool same = false;
    try {
        same = DeviceReadBack::holdsWritten(fd, sourceReadAgain_, digest_);
    } catch (const FileSystemError& failure) {
        ::close(fd);
        throw FileSystemError::fromErrno("Couldn't read", sourceReadAgain_, failure.code());
    }
    ::close(fd);
    if (!same) {
        throw FileSystemError::readsDifferently(sourceReadAgain_);
    }
}

void AtomicFileWriter::retarget(QString path) {
    if (!published_ && !committed_) {
        path_ = std::move(path);
    }
}

void AtomicFileWriter::publish(Naming naming) {
    if (fd_ < 0 || published_ || committed_) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    if (naming == Naming::keepExisting) {
        FileOperations::moveWithoutReplacing(temporary_, path_);
    } else if (::rename(temporary_.toUtf8().constData(), path_.toUtf8().constData()) != 0) {
        throw FileSystemError::fromErrno("Couldn't move into place", path_, errno);
    }
    published_ = true;
    temporary_.clear();
}

void AtomicFileWriter::finish() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (published_) {
        published_ = false;
        committed_ = true;
    }
}

void AtomicFileWriter::removeAbandonedTemporaries(const QString& folder) {
    const int folderFd =
        ::open(folder.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    DIR* entries = ::fdopendir(folderFd);
    if (entries == nullptr) {
        ::close(folderFd);
        return;
    }
    while (const struct dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(QString::fromUtf8(entry->d_name))) {
            continue;
        }
        // Open for writing where it may be: NFS locks a file for us only then.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::openat(folderFd, entry->d_name, O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            fd = ::openat(folderFd, entry->d_name, O_RDONLY | flags);
        }
        if (fd < 0) {
            continue;
        }
        struct stat facts {};
        // Its writer locks it before relying on it, and names or removes it before letting
        // go: a file we can lock is no living writer's. Where no lock can be taken, it
        // stays. The lock is kept until the name is gone, and the name must still lead to
        // the file locked: one renamed meanwhile is in use under its final name.
        if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(folderFd, entry->d_name, fd)) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(entries);
}

void AtomicFileWriter::writeFile(const QString& path, QByteArrayView bytes, Naming naming) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit(naming);
}

bool AtomicFileWriter::isTemporaryName(QStringView fileName) {
    return fileName.startsWith(temporaryPrefix) && fileName.endsWith(temporarySuffix);
}

}  // namespace sorvela
