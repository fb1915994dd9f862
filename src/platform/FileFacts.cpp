/*
 * Reads one entry's type, size and times with statx, not following links, and turns the kernel's
 * timestamps into UTC dates; read() passes the path as UTF-8 to readNative().
 */
#include "platform/FileFacts.h"

#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

namespace sorvela {

namespace {

QDateTime toDateTime(const struct statx_timestamp& stamp) {
    // Nanoseconds are cut, not rounded, to milliseconds: 5 s and 999999999 ns gives 5999 ms.
    const qint64 msecs = stamp.tv_sec * 1000 + stamp.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

FileFacts::Type typeOf(unsigned mode) {
    if (S_ISREG(mode)) {
        return FileFacts::Type::regular;
    }
    if (S_ISDIR(mode)) {
        return FileFacts::Type::directory;
    }
    if (S_ISLNK(mode)) {
        return FileFacts::Type::symlink;
    }
    return FileFacts::Type::other;
}

}  // namespace

std::optional<FileFacts> FileFacts::read(const QString& path) {
    return readNative(path.toUtf8().constData());
}

std::optional<FileFacts> FileFacts::readNative(const char* path) {
    struct statx info {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    // A link is described itself, as symlink with its own size, never its target.
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        return std::nullopt;
    }
    FileFacts facts;
    facts.type = typeOf(info.stx_mode);
    facts.size = static_cast<qint64>(info.stx_size);
    facts.modificationDate = toDateTime(info.stx_mtime);
    // statx clears STATX_BTIME in the returned mask where the file system keeps no birth time.
    facts.creationDate =
        (info.stx_mask & STATX_BTIME) ? toDateTime(info.stx_btime) : facts.modificationDate;
    return facts;
}

}  // namespace sorvela
