#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace sorvela {

// An open file read piece by piece at given offsets, for readers that need only a few
// parts of a large file (a JPEG's metadata segments, a HEIF file's boxes).
//
// Reads are counted per thread, so a caller can learn what one operation on its own
// thread cost in bytes read from the card.
class FileReader {
public:
    // None when the file cannot be opened.
    static std::unique_ptr<FileReader> open(const QString& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    const QString& path() const { return path_; }
    // The file's size when it was opened.
    qint64 size() const { return size_; }

    // Exactly `length` bytes from `offset`; none when the file ends first or a read
    // fails (a card pulled out).
    std::optional<QByteArray> read(qint64 offset, qint64 length) const;
    // The same into `target`; false when not every byte could be read.
    bool readInto(qint64 offset, void* target, qint64 length) const;

    // Bytes read by every reader on the calling thread since it started.
    static qint64 bytesReadOnThisThread();

private:
    FileReader(QString path, int descriptor, qint64 size);

    QString path_;
    int descriptor_ = -1;
    qint64 size_ = 0;
};

// Reads a file through one block kept from the last read, for parsers that walk a
// file's structure in many small reads (two-byte markers, eight-byte box headers):
// they then cost a few reads of the file, not dozens, which matters most on a card
// where each read is a round trip. Reads of a block or more go straight to the file.
class BlockReader {
public:
    explicit BlockReader(const FileReader& file) : file_(file) {}

    const FileReader& file() const { return file_; }
    bool readInto(qint64 offset, void* target, qint64 length);
    std::optional<QByteArray> read(qint64 offset, qint64 length);

private:
    static constexpr qint64 blockSize = 4096;
    const FileReader& file_;
    QByteArray block_;
    qint64 blockAt_ = 0;
};

}  // namespace sorvela
