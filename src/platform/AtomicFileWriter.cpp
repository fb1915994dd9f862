#include "platform/AtomicFileWriter.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"

namespace sorvela {

namespace {

const QLatin1StringView temporaryPrefix(".sorvela-");
const QLatin1StringView temporarySuffix(".partial");

QString randomTemporaryName() {
    const quint64 value = QRandomGenerator::global()->generate64();
    return temporaryPrefix + QString::number(value, 16).rightJustified(16, u'0') +
           temporarySuffix;
}

// Asks the folder itself to record the new name, so that a crash right after the rename
// cannot lose it. Best effort: some file systems refuse to sync a folder.
void syncFolderOf(const QString& path) {
    FileOperations::syncFolder(QFileInfo(path).absolutePath());
}

// Makes a fresh hidden temporary file in `folder`; -1 with errno set when it cannot.
int createTemporary(const QString& folder, QString& name) {
    // A clash of 64 random bits means something else is making these names; a few tries
    // tell that apart from bad luck.
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = folder + u'/' + randomTemporaryName();
        const int fd = ::open(name.toUtf8().constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held for the writer's life; nobody else knows the name yet, so it never waits.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    name.clear();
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
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.toUtf8().constData());
        temporary_.clear();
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
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) {
        fail("Couldn't save", errno);
    }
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

void AtomicFileWriter::retarget(QString path) {
    if (!published_ && !committed_) {
        path_ = std::move(path);
    }
}

void AtomicFileWriter::publish() {
    if (fd_ < 0 || published_ || committed_) {
        throw FileSystemError::fromErrno("Couldn't save", path_, EBADF);
    }
    FileOperations::moveWithoutReplacing(temporary_, path_);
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
    // Where no lock can be taken (some network file systems), a file left this long is
    // taken for abandoned: no writer keeps one open that long without changing it.
    constexpr std::chrono::seconds unlockableGrace{5 * 60};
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
        const int fd = ::openat(folderFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat facts {};
        struct timespec now {};
        // The change time, which nobody can set: a copy carries the camera's modification
        // time from its first moment.
        if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_uid == ::geteuid() &&
            ::clock_gettime(CLOCK_REALTIME, &now) == 0) {
            const auto age = std::chrono::seconds(now.tv_sec - facts.st_ctim.tv_sec) +
                             std::chrono::nanoseconds(now.tv_nsec - facts.st_ctim.tv_nsec);
            if (age >= lockingGrace) {
                const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                const bool unknown = !unheld && errno != EWOULDBLOCK;
                if (unheld || (unknown && age >= unlockableGrace)) {
                    ::unlinkat(folderFd, entry->d_name, 0);
                }
            }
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
