#include "platform/PixelMemory.h"

#include <sys/mman.h>
#include <climits>
#include <cstdlib>

namespace sorvela::PixelMemory {

namespace {

constexpr std::size_t hugePage = 2 * 1024 * 1024;
// Below this the faults cost little and the rounding up to whole huge pages would waste
// a noticeable share of the memory.
constexpr std::size_t worthHugePages = 8 * hugePage;

void* allocate(std::size_t size) {
    if (size < worthHugePages) {
        return std::malloc(size);
    }
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, rounded);
    if (memory) {
        // Only advice: where the kernel has no huge page to give, 4 KiB pages it is.
        ::madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return memory;
}

void release(void* memory) {
    std::free(memory);
}

}  // namespace

void FreeDeleter::operator()(void* memory) const {
    release(memory);
}

std::unique_ptr<std::byte[], FreeDeleter> bytes(std::size_t count) {
    return std::unique_ptr<std::byte[], FreeDeleter>(static_cast<std::byte*>(allocate(count)));
}

QImage image(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows padded to 32 bits, as QImage lays out its own.
    const qint64 bytesPerLine = (qint64(width) * depth + 31) / 32 * 4;
    const qint64 size = bytesPerLine * height;
    if (depth <= 0 || size <= 0 || bytesPerLine > INT_MAX) {
        return {};
    }
    if (std::size_t(size) < worthHugePages) {
        return QImage(width, height, format);
    }
    void* memory = allocate(std::size_t(size));
    if (!memory) {
        return {};
    }
    return QImage(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine), format,
                  release, memory);
}

}  // namespace sorvela::PixelMemory
