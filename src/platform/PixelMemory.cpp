#include "platform/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QHash>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <mutex>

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

std::atomic<bool> shareable{false};

// The shareable images' memory by its address. Never destroyed: images may outlive
// statics at exit.
struct SharedBlocks {
    struct Block {
        int descriptor;
        size_t size;
    };
    std::mutex mutex;
    QHash<const void*, Block> blocks;
};
SharedBlocks& sharedBlocks() {
    static SharedBlocks* const blocks = new SharedBlocks;
    return *blocks;
}

void* allocateShared(size_t size) {
    const int descriptor = ::memfd_create("sorvela-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0) {
        return nullptr;
    }
    // Not populated here: one thread would fault in every page, where the decode's
    // threads fault in their own bands side by side.
    void* memory = ::ftruncate(descriptor, off_t(size)) == 0
                       ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0)
                       : MAP_FAILED;
    if (memory == MAP_FAILED) {
        ::close(descriptor);
        return nullptr;
    }
    SharedBlocks& shared = sharedBlocks();
    std::lock_guard lock(shared.mutex);
    shared.blocks.insert(memory, {descriptor, size});
    return memory;
}

void releaseShared(void* memory) {
    SharedBlocks& shared = sharedBlocks();
    SharedBlocks::Block block{};
    {
        std::lock_guard lock(shared.mutex);
        block = shared.blocks.take(memory);
    }
    ::munmap(memory, block.size);
    ::close(block.descriptor);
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
    if (shareable.load(std::memory_order_relaxed)) {
        void* memory = allocateShared(std::size_t(size));
        if (!memory) {
            return {};
        }
        return QImage(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine), format,
                      releaseShared, memory);
    }
    void* memory = allocate(std::size_t(size));
    if (!memory) {
        return {};
    }
    return QImage(static_cast<uchar*>(memory), width, height, qsizetype(bytesPerLine), format,
                  release, memory);
}

void makeImagesShareable() {
    shareable.store(true);
}

int shareableDescriptor(const QImage& image) {
    if (!shareable.load(std::memory_order_relaxed) || image.isNull()) {
        return -1;
    }
    SharedBlocks& shared = sharedBlocks();
    std::lock_guard lock(shared.mutex);
    const auto block = shared.blocks.constFind(image.constBits());
    return block == shared.blocks.cend() ? -1 : block->descriptor;
}

}  // namespace sorvela::PixelMemory
