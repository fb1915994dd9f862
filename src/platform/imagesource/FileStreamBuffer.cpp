/*
 * Implements std::streambuf input over a FileReader with one 8192-byte get area. blockAt_ is the
 * file offset of eback(), so the stream position is blockAt_ plus how far gptr() has moved. Seeks
 * only move the pointers or empty the area, and underflow refills the area at the current
 * position. Once a read fails, failed_ stays set and every later read finds nothing.
 */
#include "platform/imagesource/FileStreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sorvela {

FileStreamBuffer::FileStreamBuffer(std::unique_ptr<FileReader> file)
    : file_(std::move(file)), block_(qsizetype(blockSize), Qt::Uninitialized) {
    // Starts with an empty get area at offset 0, so the first read goes through underflow.
    setg(block_.data(), block_.data(), block_.data());
}

bool FileStreamBuffer::readAt(qint64 offset, char* target, qint64 length) {
    if (!failed_ && file_->readInto(offset, target, length)) {
        return true;
    }
    // failed_ is checked before each read, so after one failure the file is never read again.
    failed_ = true;
    return false;
}

FileStreamBuffer::int_type FileStreamBuffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    const qint64 at = position();
    const qint64 length = std::min(blockSize, file_->size() - at);
    char* block = block_.data();
    // The offset and an empty area are set before reading, so that when the read fails, position()
    // still equals `at`.
    blockAt_ = at;
    setg(block, block, block);
    if (length <= 0 || !readAt(at, block, length)) {
        return traits_type::eof();
    }
    setg(block, block, block + length);
    return traits_type::to_int_type(*gptr());
}

std::streamsize FileStreamBuffer::xsgetn(char_type* target, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const std::streamsize held = std::min<std::streamsize>(egptr() - gptr(), count - done);
        if (held > 0) {
            std::memcpy(target + done, gptr(), size_t(held));
            gbump(int(held));
            done += held;
            continue;
        }
        // Large reads go straight to the file, as a filebuf's do.
        const qint64 at = position();
        const qint64 length = std::min<qint64>(count - done, file_->size() - at);
        // A remainder shorter than a block fills the block through underflow. At the end of the
        // file, underflow returns eof, which ends the loop. For example, 100 bytes asked with an
        // empty area make underflow read 8192 bytes, and the next pass copies 100 of them.
        if (count - done < blockSize || length <= 0) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
                break;
            }
            continue;
        }
        if (!readAt(at, target + done, length)) {
            break;
        }
        done += length;
        // The direct read bypassed the block. moveTo therefore leaves an empty get area whose
        // offset lies just past the bytes copied.
        moveTo(at + length);
    }
    return done;
}

FileStreamBuffer::pos_type FileStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                     std::ios_base::openmode which) {
    const pos_type refused = pos_type(off_type(-1));
    if (!(which & std::ios_base::in)) {
        return refused;
    }
    const qint64 base = from == std::ios_base::beg   ? 0
                        : from == std::ios_base::cur ? position()
                                                     : file_->size();
    qint64 target = 0;
    // Positions that overflow qint64 or fall below zero are refused. Positions beyond the end are
    // accepted and then read as end of file.
    if (__builtin_add_overflow(base, qint64(offset), &target) || target < 0) {
        return refused;
    }
    moveTo(target);
    return pos_type(off_type(target));
}

FileStreamBuffer::pos_type FileStreamBuffer::seekpos(pos_type position,
                                                     std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

void FileStreamBuffer::moveTo(qint64 position) {
    char* block = eback();
    // A position inside the filled block, or at its end, only moves gptr, so the bytes already
    // buffered are kept.
    if (position >= blockAt_ && position <= blockAt_ + (egptr() - block)) {
        setg(block, block + (position - blockAt_), egptr());
        return;
    }
    blockAt_ = position;
    setg(block, block, block);
}

}  // namespace sorvela
