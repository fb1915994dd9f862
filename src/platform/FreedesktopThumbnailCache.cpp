/*
 * Reads and writes picture thumbnails in a per-user cache laid out the usual desktop way: each
 * thumbnail is a PNG named by the MD5 hex of the picture's file URI, in a folder picked by the
 * requested long side. write embeds the URI, modification time and size from the caller's
 * FileStamp, and read returns an image only when those keys match the stamp it is given and the
 * pixel size fits the request. Cache files are read without following links, and replaced by
 * writing a temporary file and renaming it. Failures are silent: read yields none, and write
 * leaves no partial file behind.
 */
#include "platform/FreedesktopThumbnailCache.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorvela {

namespace {

const QString uriKey = QStringLiteral("Thumb::URI");
const QString modifiedKey = QStringLiteral("Thumb::MTime");
const QString sizeKey = QStringLiteral("Thumb::Size");
const QString originalWidthKey = QStringLiteral("Thumb::Image::Width");
const QString originalHeightKey = QStringLiteral("Thumb::Image::Height");

// Makes `path` a folder, and its parents too, with only the owner let in; folders that
// already exist are left as they are.
bool makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // EEXIST counts as success, so a folder made meanwhile by another process does not fail the
    // call.
    if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    const QString parent = QFileInfo(path).path();
    // QFileInfo::path of the root is the root itself, which ends the recursion instead of looping.
    if (parent == path || !makeFolder(parent)) {
        return false;
    }
    // Retried once the parents exist; the first mkdir failed only because one of them was missing.
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// The whole of a regular file no larger than `limit`, without following a link or
// waiting on a pipe: the cache folder is only as trustworthy as whatever wrote to it.
std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat facts {};
    std::optional<QByteArray> bytes;
    // An empty file, or one over `limit`, gives none without reading anything.
    if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0 &&
        facts.st_size <= limit) {
        QByteArray buffer(qsizetype(facts.st_size), Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            filled += got;
        }
        // A file that shrank after fstat leaves the buffer short and also gives none.
        if (filled == buffer.size()) {
            bytes = std::move(buffer);
        }
    }
    ::close(fd);
    return bytes;
}

bool writeWhole(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (put <= 0) {
            return false;
        }
        written += put;
    }
    return true;
}

std::optional<qint64> number(const QString& text) {
    bool ok = false;
    // Text that is empty or not a whole number gives none, which compares unequal to any stamp
    // value.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool isReadable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

}  // namespace

FreedesktopThumbnailCache::FreedesktopThumbnailCache(QString root) : root_(std::move(root)) {}

QString FreedesktopThumbnailCache::defaultRoot() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored: "cache" gives "~/.cache/thumbnails".
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    return QDir::cleanPath(cache) + QStringLiteral("/thumbnails");
}

QByteArray FreedesktopThumbnailCache::uriOf(const QString& path) {
    // The path is made absolute and cleaned first, so "a/../b.jpg" and "b.jpg" in the same folder
    // give one URI and therefore one cache file.
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).toEncoded();
}

QString FreedesktopThumbnailCache::folderOf(int longSide) {
    switch (longSide) {
    case 256:
        return QStringLiteral("large");
    case 512:
        return QStringLiteral("x-large");
    case 1024:
        return QStringLiteral("xx-large");
    // Any other size has no folder, so fileOf returns an empty name and both read and write give
    // up.
    default:
        return {};
    }
}

QString FreedesktopThumbnailCache::fileOf(const QString& path, int longSide) const {
    const QString folder = folderOf(longSide);
    if (folder.isEmpty()) {
        return {};
    }
    const QByteArray hash = QCryptographicHash::hash(uriOf(path), QCryptographicHash::Md5).toHex();
    return root_ + QLatin1Char('/') + folder + QLatin1Char('/') + QString::fromLatin1(hash) +
           QStringLiteral(".png");
}

std::optional<QImage> FreedesktopThumbnailCache::read(const QString& path, int longSide,
                                                      const FileStamp& stamp) const {
    const QString file = fileOf(path, longSide);
    // A file its user may not read has no thumbnail to show either.
    if (file.isEmpty() || !isReadable(path)) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readSmallFile(file, maxFileBytes);
    if (!bytes) {
        return std::nullopt;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    const int thumbnailLongSide = std::max(size.width(), size.height());
    // The size comes from the PNG header before any pixels are decoded; a thumbnail of 300 pixels
    // is refused when 256 are asked for.
    if (!size.isValid() || size.isEmpty() || thumbnailLongSide > longSide) {
        return std::nullopt;
    }
    const QByteArray uri = uriOf(path);
    // Takes a text lookup so one check serves both the reader's header and the decoded image's
    // keys.
    auto describesFile = [&](auto text) {
        if (text(uriKey).toUtf8() != uri || number(text(modifiedKey)) != stamp.modifiedSeconds ||
            number(text(sizeKey)) != stamp.size) {
            return false;
        }
        if (thumbnailLongSide == longSide) {
            return true;
        }
        // Smaller than the size asked for: sharp only when the original is no larger.
        const auto width = number(text(originalWidthKey));
        const auto height = number(text(originalHeightKey));
        // E.g. asking 256 for a thumbnail 200 by 150 passes only if the recorded original's long
        // side is at most 200; a recorded 4000 refuses it as too blurry.
        return width && height && std::max(*width, *height) <= thumbnailLongSide;
    };
    // The keys usually come before the pixels, so a stale thumbnail is refused unread.
    const bool keysInHeader = !reader.text(uriKey).isEmpty();
    if (keysInHeader && !describesFile([&](const QString& key) { return reader.text(key); })) {
        return std::nullopt;
    }
    // After decoding, the image must still have the header's size, so the check above holds for
    // the pixels returned.
    QImage image = reader.read();
    if (image.isNull() || image.size() != size) {
        return std::nullopt;
    }
    // With no URI key before the pixels, the keys may follow them, so they are checked on the
    // decoded image instead.
    if (!keysInHeader && !describesFile([&](const QString& key) { return image.text(key); })) {
        return std::nullopt;
    }
    if (!image.colorSpace().isValid()) {
        // A thumbnail without a profile is taken as sRGB, the way write stores it.
        image.setColorSpace(QColorSpace::SRgb);
    }
    return image;
}

void FreedesktopThumbnailCache::write(const QString& path, int longSide, const FileStamp& stamp,
                                      const QImage& image) {
    const QString file = fileOf(path, longSide);
    const int thumbnailLongSide = std::max(image.width(), image.height());
    // Nothing is written for a file this user cannot read, matching read, which never shows such a
    // thumbnail.
    if (file.isEmpty() || image.isNull() || thumbnailLongSide > longSide || !isReadable(path) ||
        !makeFolder(QFileInfo(file).path())) {
        return;
    }
    // Stored in sRGB without a profile, which is what other programs assume.
    QImage stored = image;
    if (stored.colorSpace().isValid() && stored.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        stored.convertToColorSpace(QColorSpace::SRgb);
    }
    // Converted to plain 32-bit formats, keeping transparency only when the image has an alpha
    // channel.
    stored = stored.convertToFormat(stored.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
    // Clearing the colour space keeps any profile out of the PNG.
    stored.setColorSpace(QColorSpace());
    stored.setText(uriKey, QString::fromUtf8(uriOf(path)));
    stored.setText(modifiedKey, QString::number(stamp.modifiedSeconds));
    stored.setText(sizeKey, QString::number(stamp.size));
    if (thumbnailLongSide < longSide) {
        // Only a smaller original makes a smaller thumbnail; saying so keeps it in use.
        stored.setText(originalWidthKey, QString::number(image.width()));
        stored.setText(originalHeightKey, QString::number(image.height()));
    }
    stored.setText(QStringLiteral("Software"), QStringLiteral("Sorvela"));

    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(stored)) {
        return;
    }
    // mkstemp makes the file 0600 in the thumbnail's own folder, so the rename is atomic.
    QByteArray temporary = QFile::encodeName(file) + ".sorvela-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return;
    }
    const bool written = writeWhole(fd, encoded);
    // If the close, the write or the rename fails, the temporary file is removed; an existing
    // thumbnail is then left unchanged, and a successful rename replaces it whole.
    if (::close(fd) != 0 || !written ||
        ::rename(temporary.constData(), QFile::encodeName(file).constData()) != 0) {
        ::unlink(temporary.constData());
    }
}

}  // namespace sorvela
