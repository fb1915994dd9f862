#pragma once

#include "platform/imagesource/FileReader.h"

#include <QByteArray>

#include <memory>
#include <streambuf>

namespace sorvela {

// A stream buffer over one FileReader, for libraries that read a file through iostreams.
// Reads at or past the end the file had when it was opened find nothing, as a filebuf's
// do. A read before that end that cannot be done (the file is now shorter, or the card
// fails) also finds nothing, but marks the buffer failed: the file changed under its
// reader, and nothing read since is the file's. A filebuf cannot tell those apart.
class FileStreamBuffer final : public std::streambuf {
public:
    explicit FileStreamBuffer(std::unique_ptr<FileReader> file);

    const FileReader& file() const { return *file_; }
    bool failed() const { return failed_; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* target, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    qint64 position() const { return blockAt_ + (gptr() - eback()); }
    // Leaves the block when `position` lies outside it.
    void moveTo(qint64 position);
    // False, and the buffer failed, when the bytes there are not all there.
    bool readAt(qint64 offset, char* target, qint64 length);

    // The size of a filebuf's buffer: about as many reads of the card as before.
    static constexpr qint64 blockSize = 8192;
    std::unique_ptr<FileReader> file_;
    QByteArray block_;
    qint64 blockAt_ = 0;
    bool failed_ = false;
};

}  // namespace sorvela
