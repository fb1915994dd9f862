#pragma once

#include <QString>

#include "platform/ThumbnailDiskCache.h"

namespace sorvela {

// The desktop's shared thumbnail cache (the freedesktop.org thumbnail standard):
// "$XDG_CACHE_HOME/thumbnails/large", "x-large" and "xx-large" for 256, 512 and 1024
// pixels, one PNG per file named by the MD5 of the file's URI and carrying the URI, the
// file's modification time and size as "Thumb::URI", "Thumb::MTime" and "Thumb::Size".
// Folders are made 0700 and files 0600; a thumbnail is written under a temporary name
// in its own folder and renamed into place, so readers never see half a file. Entries
// under "fail" are never read: another program's failure says nothing about ours.
class FreedesktopThumbnailCache : public ThumbnailDiskCache {
public:
    // Files larger than this are not thumbnails of ours to read (a 1024-pixel one is a
    // few megabytes at most).
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

    // A cache under `root`, the folder that holds "large" and the others.
    explicit FreedesktopThumbnailCache(QString root = defaultRoot());

    // "$XDG_CACHE_HOME/thumbnails", with "~/.cache" when XDG_CACHE_HOME is unset or not
    // an absolute path.
    static QString defaultRoot();
    // "file:///…": the file's absolute path, percent-encoded as a URI.
    static QByteArray uriOf(const QString& path);
    // The folder name of a long side: "large", "x-large" or "xx-large"; empty for any
    // other size.
    static QString folderOf(int longSide);
    // Where the thumbnail of `path` for `longSide` lives; empty for sizes with no folder.
    QString fileOf(const QString& path, int longSide) const;

    std::optional<QImage> read(const QString& path, int longSide,
                               const FileStamp& stamp) const override;
    void write(const QString& path, int longSide, const FileStamp& stamp,
               const QImage& image) override;

    const QString& root() const { return root_; }

private:
    QString root_;
};

}  // namespace sorvela
