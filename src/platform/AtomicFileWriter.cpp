#include "platform/AtomicFileWriter.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    const QByteArray folder = QFileInfo(path).absolutePath().toUtf8();
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(QString path) : path_(std::move(path)) {
    const QString folder = QFileInfo(path_).absolutePath();
    // A clash of 64 random bits means something else is making these names; a few tries
    // tell that apart from bad luck.
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary_ = folder + u'/' + randomTemporaryName();
        fd_ = ::open(temporary_.toUtf8().constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int code = errno;
    temporary_.clear();
    throw FileSystemError::fromErrno("Couldn't save", path_, code);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) {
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

void AtomicFileWriter::writeFile(const QString& path, QByteArrayView bytes, Naming naming) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit(naming);
}

bool AtomicFileWriter::isTemporaryName(QStringView fileName) {
    return fileName.startsWith(temporaryPrefix) && fileName.endsWith(temporarySuffix);
}

}  // namespace sorvela
