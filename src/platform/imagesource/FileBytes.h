#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace sorvela {

class FileReader;

// The whole content of a file, read into memory.
//
// Deliberately read rather than mapped: photos are read straight from memory cards,
// and a mapped file whose card is pulled mid-decode kills the process with SIGBUS,
// while a failed read only fails this one decode.
class FileBytes {
public:
    // None when the file cannot be opened or read, is empty, or is larger than
    // `maximumSize`.
    static std::shared_ptr<const FileBytes> read(const QString& path);
    static std::shared_ptr<const FileBytes> read(const FileReader& reader);

    // The largest photos cameras write as one JPEG (150 to 200 megapixels, at their
    // finest quality) take around 100 MB. Every decode that reads its file whole holds
    // it in memory while it runs, and the grid's slots, the loupe with its neighbours and
    // an export run several at once, so a file far beyond any photo is refused rather
    // than read. Its quick thumbnail and metadata, read piece by piece, still show.
    static constexpr qint64 maximumSize = 256LL * 1024 * 1024;

    const uchar* data() const { return reinterpret_cast<const uchar*>(bytes_.constData()); }
    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    QByteArray bytes_;
};

}  // namespace sorvela
