#include "platform/reading/SharedPixels.h"

#include "platform/PixelMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sorvela::SharedPixels {
namespace {

// The copy goes a slice at a time: only a slice is ever held twice.
constexpr qint64 sliceBytes = 32 * 1024 * 1024;

// Gives the whole pages of `[begin, end)` back to the system. Only for memory nothing will
// read again.
void discard(const uchar* begin, const uchar* end) {
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) / page * page;
    const std::uintptr_t last = std::uintptr_t(end) / page * page;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

// What the app needs of the memory it maps: that it can neither shrink under the mapping
// (which would fault the app) nor have its seals undone. Copied pixels are sealed against
// writes as well; memory a decode wrote in place is still mapped by its image then.
constexpr int requiredSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

struct Mapping {
    void* address;
    size_t size;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->size);
    delete mapping;
}

}  // namespace

Layout Layout::of(const QImage& image) {
    return {image.width(), image.height(), image.format(), image.bytesPerLine()};
}

qint64 Layout::byteCount() const {
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid ||
        format >= QImage::NImageFormats) {
        return 0;
    }
    const qint64 rowBytes = (qint64(width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    // QImage reads rows that start on 32-bit boundaries.
    if (bytesPerLine < rowBytes || bytesPerLine % 4 != 0) {
        return 0;
    }
    return qint64(bytesPerLine) * height;
}

std::optional<UniqueFd> write(QImage image) {
    const qint64 size = Layout::of(image).byteCount();
    if (size <= 0) {
        return std::nullopt;
    }
    // Pixels decoded into shared memory go as they lie.
    if (const int own = PixelMemory::shareableDescriptor(image); own >= 0) {
        UniqueFd memory(::fcntl(own, F_DUPFD_CLOEXEC, 0));
        if (!memory.valid() || ::fcntl(memory.get(), F_ADD_SEALS, requiredSeals) != 0) {
            return std::nullopt;
        }
        return memory;
    }
    UniqueFd memory(::memfd_create("sorvela-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory.valid() || ::ftruncate(memory.get(), off_t(size)) != 0) {
        return std::nullopt;
    }
    // Pages may only be given back when no other image shares them.
    const bool sole = image.isDetached();
    const uchar* pixels = image.constBits();
    for (qint64 offset = 0; offset < size; offset += sliceBytes) {
        const qint64 length = std::min(sliceBytes, size - offset);
        // Populated in one call rather than a page fault at a time as the copy goes.
        void* slice = ::mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE,
                             MAP_SHARED | MAP_POPULATE, memory.get(), off_t(offset));
        if (slice == MAP_FAILED) {
            return std::nullopt;
        }
        std::memcpy(slice, pixels + offset, size_t(length));
        ::munmap(slice, size_t(length));
        if (sole) {
            discard(pixels + offset, pixels + offset + length);
        }
    }
    image = QImage();
    if (::fcntl(memory.get(), F_ADD_SEALS, requiredSeals | F_SEAL_WRITE) != 0) {
        return std::nullopt;
    }
    return memory;
}

QImage map(const UniqueFd& memory, const Layout& layout) {
    const qint64 size = layout.byteCount();
    struct stat facts {};
    const int seals = memory.valid() ? ::fcntl(memory.get(), F_GET_SEALS) : -1;
    // Unsealed memory could be shrunk under the mapping, which would fault the app.
    if (size <= 0 || seals < 0 || (seals & requiredSeals) != requiredSeals ||
        ::fstat(memory.get(), &facts) != 0 || facts.st_size < size) {
        return {};
    }
    void* address = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED | MAP_POPULATE,
                           memory.get(), 0);
    if (address == MAP_FAILED) {
        return {};
    }
    return QImage(static_cast<const uchar*>(address), layout.width, layout.height,
                  layout.bytesPerLine, layout.format, unmap, new Mapping{address, size_t(size)});
}

}  // namespace sorvela::SharedPixels
