#include "platform/Exiv2GuardedFileIo.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/CardFile.h"

namespace sorvela {

std::unique_ptr<Exiv2GuardedFileIo> Exiv2GuardedFileIo::open(const QString& path) {
    const int descriptor = openCardFile(path);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::unique_ptr<Exiv2GuardedFileIo>(new Exiv2GuardedFileIo(descriptor));
}

Exiv2GuardedFileIo::Exiv2GuardedFileIo(int descriptor)
    : Exiv2::FileIo("/proc/self/fd/" + std::to_string(descriptor)), descriptor_(descriptor) {}

Exiv2GuardedFileIo::~Exiv2GuardedFileIo() {
    // FileIo's destructor unmaps too, but without ending the guard first.
    munmap();
    // What FileIo opened through the name is a file of its own, closed by its destructor.
    ::close(descriptor_);
}

Exiv2::byte* Exiv2GuardedFileIo::mmap(bool isWriteable) {
    munmap();
    if (isWriteable) {
        // Only ever opened to read; a writable mapping could not be guarded with zeros.
        throw Exiv2::Error(Exiv2::kerFailedToMapFileForReadWrite, path(), "opened for reading");
    }
    // FileIo maps size() bytes: fix that length first, so that the guard covers exactly
    // what is mapped, even when the file shrinks meanwhile.
    mappedLength_ = Exiv2::FileIo::size();
    Exiv2::byte* mapped = nullptr;
    try {
        mapped = Exiv2::FileIo::mmap(false);
    } catch (...) {
        mappedLength_.reset();
        throw;
    }
    guarded_ = MappedReadGuard::guard(mapped, *mappedLength_);
    if (!guarded_) {
        Exiv2::FileIo::munmap();
        mappedLength_.reset();
        throw Exiv2::Error(Exiv2::kerCallFailed, path(), "too many files mapped", "mmap");
    }
    if (!zeroedOffsets_.isEmpty()) {
        try {
            overlayZeros(mapped);
        } catch (...) {
            munmap();
            throw;
        }
    }
    return mapped;
}

void Exiv2GuardedFileIo::zeroInMapping(QList<qint64> offsets, qint64 length) {
    zeroedOffsets_ = std::move(offsets);
    zeroedLength_ = length;
}

// The pages holding the zeroed bytes become private ones holding the file's bytes but
// those: the shared mapping of a file opened to read cannot be written.
void Exiv2GuardedFileIo::overlayZeros(Exiv2::byte* mapped) {
    const qint64 length = qint64(*mappedLength_);
    const auto [first, last] = std::minmax_element(zeroedOffsets_.cbegin(), zeroedOffsets_.cend());
    const qint64 end = std::min(*last + zeroedLength_, length);
    if (*first < 0 || *first >= end) {
        return;
    }
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    const qint64 spanAt = *first / pageSize * pageSize;
    const qint64 spanEnd =
        std::min((end + pageSize - 1) / pageSize, (length + pageSize - 1) / pageSize) * pageSize;
    Exiv2::byte* span = mapped + spanAt;
    if (::mmap(span, size_t(spanEnd - spanAt), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        throw Exiv2::Error(Exiv2::kerCallFailed, path(), Exiv2::strError(), "mmap");
    }
    // Bytes that cannot be read stay zeros and fail the file, as a mapped page does.
    const qint64 fileBytes = std::min(spanEnd, length) - spanAt;
    for (qint64 done = 0; done < fileBytes;) {
        const ssize_t got =
            ::pread(descriptor_, span + done, size_t(fileBytes - done), off_t(spanAt + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            mappedReadFailed_ = true;
            break;
        }
        done += got;
    }
    for (const qint64 offset : zeroedOffsets_) {
        if (offset >= 0 && offset < length) {
            std::memset(mapped + offset, 0, size_t(std::min(zeroedLength_, length - offset)));
        }
    }
    ::mprotect(span, size_t(spanEnd - spanAt), PROT_READ);
}

int Exiv2GuardedFileIo::munmap() {
    // FileIo::mmap calls this too, before it maps: the length fixed for it stays.
    if (guarded_) {
        mappedReadFailed_ = MappedReadGuard::release(*guarded_) || mappedReadFailed_;
        guarded_.reset();
        mappedLength_.reset();
    }
    return Exiv2::FileIo::munmap();
}

size_t Exiv2GuardedFileIo::size() const {
    return mappedLength_ ? *mappedLength_ : Exiv2::FileIo::size();
}

}  // namespace sorvela
