/*
 * Opens a card file as a descriptor and reads exact byte ranges with pread, retrying interrupted
 * calls and counting the bytes read on each thread. BlockReader sits over one FileReader and
 * answers small reads from a single cached block, which it refills at the requested offset. Reads
 * of a whole block or more, and reads that start at or past the end, go straight to the file.
 */
#include "platform/imagesource/FileReader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/CardFile.h"

namespace sorvela {
namespace {

// Summed over every FileReader on this thread and never reset, so the cost of one operation is the
// difference between two readings.
thread_local qint64 bytesReadHere = 0;

}  // namespace

std::unique_ptr<FileReader> FileReader::open(const QString& path) {
    const int descriptor = openCardFile(path);
    if (descriptor < 0) {
        return nullptr;
    }
    // The size is fixed here. Every later read is checked against it, so bytes a growing file adds
    // afterwards are never read.
    struct stat facts {};
    if (::fstat(descriptor, &facts) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FileReader>(new FileReader(path, descriptor, qint64(facts.st_size)));
}

FileReader::FileReader(QString path, int descriptor, qint64 size)
    : path_(std::move(path)), descriptor_(descriptor), size_(size) {}

FileReader::~FileReader() {
    ::close(descriptor_);
}

bool FileReader::readInto(qint64 offset, void* target, qint64 length) const {
    // Written as `length > size_ - offset` so that offset + length cannot overflow. For example,
    // with size 100, offset 90 and length 20 is refused.
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
        return false;
    }
    auto* bytes = static_cast<char*>(target);
    qint64 done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(descriptor_, bytes + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero means the file ended before `length` bytes arrived, as when it shrank
        // after opening; this is a failure, not a short read.
        if (got <= 0) {
            return false;
        }
        done += got;
        bytesReadHere += got;
    }
    return true;
}

std::optional<QByteArray> FileReader::read(qint64 offset, qint64 length) const {
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!readInto(offset, bytes.data(), length)) {
        return std::nullopt;
    }
    return bytes;
}

qint64 FileReader::bytesReadOnThisThread() {
    return bytesReadHere;
}

bool BlockReader::readInto(qint64 offset, void* target, qint64 length) {
    if (offset < 0 || length < 0) {
        return false;
    }
    // When the whole range lies inside the kept block, it is copied from there without reading the
    // file.
    if (offset >= blockAt_ && offset + length <= blockAt_ + block_.size()) {
        std::memcpy(target, block_.constData() + (offset - blockAt_), size_t(length));
        return true;
    }
    if (length >= blockSize || offset >= file_.size()) {
        // What the block already holds of the start is not read again.
        auto* bytes = static_cast<char*>(target);
        const qint64 blockEnd = blockAt_ + block_.size();
        // Example: a block at 0 holding 4096 bytes and a read of 5000 bytes from 4000 copies 96
        // bytes from the block and reads the other 4904 from offset 4096.
        if (offset >= blockAt_ && offset < blockEnd) {
            const qint64 held = blockEnd - offset;
            std::memcpy(bytes, block_.constData() + (offset - blockAt_), size_t(held));
            return file_.readInto(blockEnd, bytes + held, length - held);
        }
        return file_.readInto(offset, bytes, length);
    }
    // Otherwise a block of up to 4096 bytes starting at `offset` replaces the old one. Near the
    // end of the file it is shorter, and a read longer than what is left fails without replacing
    // the block.
    auto block = file_.read(offset, std::min(blockSize, file_.size() - offset));
    if (!block || block->size() < length) {
        return false;
    }
    block_ = std::move(*block);
    blockAt_ = offset;
    std::memcpy(target, block_.constData(), size_t(length));
    return true;
}

std::optional<QByteArray> BlockReader::read(qint64 offset, qint64 length) {
    if (length < 0 || length > file_.size()) {
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!readInto(offset, bytes.data(), length)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace sorvela
