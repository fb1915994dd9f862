#include "platform/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"

namespace sorvela::Trash {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString reasonFor(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The device of what stands at `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(QString path) {
    for (;;) {
        struct stat info {};
        if (::stat(native(path).constData(), &info) == 0) {
            return info.st_dev;
        }
        if (path.isEmpty() || path == QLatin1String("/")) {
            return std::nullopt;
        }
        path = QFileInfo(path).path();
    }
}

// The mount point of the volume holding `folder`: the highest folder above it on the
// same device.
QString topDirectory(QString folder, dev_t device) {
    while (folder != QLatin1String("/")) {
        const QString parent = QFileInfo(folder).path();
        struct stat info {};
        if (::stat(native(parent).constData(), &info) != 0 || info.st_dev != device) {
            break;
        }
        folder = parent;
    }
    return folder;
}

// Makes `path` a folder only this user can enter unless it is there already. Returns 0
// when a real folder of this user stands there afterwards, else the errno value. A link
// in its place is refused: on a shared volume another user may have planted it.
int ensureOwnFolder(const QString& path) {
    const QByteArray name = native(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    return info.st_uid == ::geteuid() ? 0 : EACCES;
}

// The trash of a volume other than the home's, made when missing.
std::optional<QString> volumeTrash(const QString& top, int* error) {
    const QString uid = QString::number(::geteuid());
    // An administrator may provide a shared trash; it counts only with the sticky bit
    // set and when it is no link, so that users cannot remove each other's folders.
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    struct stat info {};
    if (::lstat(native(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX) != 0) {
        const QString mine = QDir(shared).filePath(uid);
        if (ensureOwnFolder(mine) == 0) {
            return mine;
        }
    }
    const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    *error = ensureOwnFolder(own);
    if (*error != 0) {
        return std::nullopt;
    }
    return own;
}

// Writes the information file under a name not used yet in the trash and returns that
// name; the file is made before the move, as the trash expects.
std::optional<QString> writeInfo(const QDir& trash, const QString& fileName, const QByteArray& info,
                                 int* error) {
    const QFileInfo parts(fileName);
    const QString base = parts.completeBaseName().isEmpty() ? fileName : parts.completeBaseName();
    const QString suffix = parts.completeBaseName().isEmpty() || parts.suffix().isEmpty()
                               ? QString()
                               : QLatin1Char('.') + parts.suffix();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name =
            attempt == 1 ? fileName : QStringLiteral("%1.%2%3").arg(base).arg(attempt).arg(suffix);
        if (FileOperations::exists(trash.filePath(QStringLiteral("files/") + name))) {
            continue;
        }
        const QString infoPath = trash.filePath(QStringLiteral("info/%1.trashinfo").arg(name));
        const int fd = ::open(native(infoPath).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            *error = errno;
            return std::nullopt;
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            *error = written ? errno : writeError;
            ::unlink(native(infoPath).constData());
            return std::nullopt;
        }
        return name;
    }
    *error = EEXIST;
    return std::nullopt;
}

// Where a file goes: the trash folder, and for a volume's trash the volume's top folder,
// against which the original location is recorded.
struct Location {
    QString folder;
    std::optional<QString> volumeTop;
};

std::optional<Location> locate(const QString& absolute, int* error) {
    const QString home = homeTrashFolder();
    const std::optional<dev_t> device = deviceOf(QFileInfo(absolute).path());
    std::optional<Location> location;
    if (!device) {
        *error = ENOENT;
    } else if (deviceOf(home) == device) {
        if (!QDir().mkpath(QFileInfo(home).path())) {
            *error = EACCES;
        } else if ((*error = ensureOwnFolder(home)) == 0) {
            location = Location{home, std::nullopt};
        }
    } else {
        const QString top = topDirectory(QFileInfo(absolute).path(), *device);
        if (const std::optional<QString> folder = volumeTrash(top, error)) {
            location = Location{*folder, top};
        }
    }
    for (const char* sub : {"files", "info"}) {
        if (location &&
            (*error = ensureOwnFolder(QDir(location->folder).filePath(QLatin1String(sub)))) != 0) {
            location.reset();
        }
    }
    return location;
}

QString absoluteClean(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QString homeTrashFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Trash"));
}

std::optional<QString> trashFolder(const QString& path, QString* failureReason) {
    int error = 0;
    const std::optional<Location> location = locate(absoluteClean(path), &error);
    if (!location) {
        if (failureReason != nullptr) {
            *failureReason = reasonFor(error);
        }
        return std::nullopt;
    }
    return location->folder;
}

std::optional<QString> moveToTrash(const QString& path, QString* failureReason) {
    const QString absolute = absoluteClean(path);
    int error = 0;
    auto fail = [&] {
        if (failureReason != nullptr) {
            *failureReason = reasonFor(error);
        }
        return std::nullopt;
    };
    struct stat info {};
    if (::lstat(native(absolute).constData(), &info) != 0) {
        error = errno;
        return fail();
    }
    const std::optional<Location> location = locate(absolute, &error);
    if (!location) {
        return fail();
    }
    const QDir trash(location->folder);

    // A volume's trash records where the file was relative to the volume, so that it can
    // be put back wherever the volume is mounted next time.
    const QString recorded =
        location->volumeTop ? QDir(*location->volumeTop).relativeFilePath(absolute) : absolute;
    const QByteArray trashInfo =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recorded, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
        "\n";

    const std::optional<QString> name =
        writeInfo(trash, QFileInfo(absolute).fileName(), trashInfo, &error);
    if (!name) {
        return fail();
    }
    const QString destination = trash.filePath(QStringLiteral("files/") + *name);
    try {
        FileOperations::moveWithoutReplacing(absolute, destination);
    } catch (const FileSystemError& failure) {
        ::unlink(
            native(trash.filePath(QStringLiteral("info/%1.trashinfo").arg(*name))).constData());
        error = failure.code();
        return fail();
    }
    return destination;
}

}  // namespace sorvela::Trash
