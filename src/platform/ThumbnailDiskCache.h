#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace sorvela {

// The size and modification time of a file when its thumbnail was made. A thumbnail is
// current only while both still match the file.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;  // since the epoch, as stat reports it

    bool operator==(const FileStamp&) const = default;

    // The stamp of the regular file at `path` (links followed); none when it cannot be
    // read.
    static std::optional<FileStamp> of(const QString& path);
};

// Thumbnails kept on disk between runs, shared with the other programs of the desktop.
// A thumbnail is stored per file and long side (256, 512 or 1024 pixels) in sRGB, with
// the stamp of the file it was made from. Both operations block their thread on disk
// I/O, are safe to call from any thread, and never fail loudly: a cache that cannot be
// read or written is a cache that misses.
class ThumbnailDiskCache {
public:
    virtual ~ThumbnailDiskCache() = default;

    // The stored thumbnail of `path` for `longSide`, when one was made from the file as
    // `stamp` describes it and is sharp enough for that size; otherwise none.
    virtual std::optional<QImage> read(const QString& path, int longSide,
                                       const FileStamp& stamp) const = 0;

    // Stores `image` (at most `longSide` long) as the thumbnail of `path` made from the
    // file as `stamp` describes it.
    virtual void write(const QString& path, int longSide, const FileStamp& stamp,
                       const QImage& image) = 0;
};

}  // namespace sorvela
