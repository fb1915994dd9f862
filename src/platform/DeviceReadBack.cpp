#include "platform/DeviceReadBack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CardFile.h"
#include "platform/FileSystemError.h"

namespace sorvela::DeviceReadBack {

namespace {

// Large enough that a card reader streams at its full rate; a multiple of every block size
// direct reads ask to be aligned to.
constexpr size_t chunkSize = 4 << 20;
constexpr size_t alignment = 4096;

struct FreeAligned {
    void operator()(char* memory) const { std::free(memory); }
};
using Buffer = std::unique_ptr<char, FreeAligned>;

Buffer allocate(size_t size) {
    void* memory = nullptr;
    if (::posix_memalign(&memory, alignment, size) != 0) {
        throw std::bad_alloc();
    }
    return Buffer(static_cast<char*>(memory));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A new open file description of the file open at `fd`: a descriptor opened after the
// writes shares no cached state with the writer's (FUSE reads such a file afresh).
// -1 with errno set when `path` no longer leads to that file.
int reopen(int fd, const QString& path, int flags) {
    const int in = openCardFile(path, O_NOFOLLOW | flags);
    if (in < 0) {
        return -1;
    }
    struct stat written {};
    struct stat opened {};
    if (::fstat(fd, &written) != 0 || ::fstat(in, &opened) != 0 ||
        written.st_dev != opened.st_dev || written.st_ino != opened.st_ino) {
        ::close(in);
        errno = ENOENT;
        return -1;
    }
    return in;
}

enum class Reading { done, unsupported, failed };

// Reads `in` to its end, or until `take` declines; `unsupported` when the descriptor
// refuses the buffer's alignment (direct reads on some file systems).
Reading readAll(int in, char* buffer, size_t size, const Chunk& take, int& error) {
    for (qint64 offset = 0;;) {
        const ssize_t got = ::read(in, buffer, size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return error == EINVAL ? Reading::unsupported : Reading::failed;
        }
        if (got == 0 || !take(buffer, size_t(got), offset)) {
            return Reading::done;
        }
        offset += got;
    }
}

// Whether any page of the file open at `in` is still in the page cache.
bool anyPageCached(int in, qint64 length) {
    if (length <= 0) {
        return false;
    }
    void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, in, 0);
    if (mapped == MAP_FAILED) {
        return false;  // nothing to tell by; the fresh descriptor is all there is
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size_t(length) + size_t(pageSize) - 1) / size_t(pageSize));
    bool cached = false;
    if (::mincore(mapped, size_t(length), resident.data()) == 0) {
        cached = std::any_of(resident.begin(), resident.end(),
                             [](unsigned char page) { return (page & 1) != 0; });
    }
    ::munmap(mapped, size_t(length));
    return cached;
}

// Drops the file's pages from the page cache so that reads go to the device. With
// `confirm`, pages still there (dirty ones cannot be dropped) are flushed and dropped
// again.
void dropCachedPages(int fd, int in, qint64 length, bool confirm) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
    if (confirm && anyPageCached(in, length)) {
        ::fdatasync(fd);
        ::posix_fadvise(in, 0, 0, POSIX_FADV_DONTNEED);
    }
}

}  // namespace

int readEach(int fd, const QString& path, const Chunk& take) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        return errno;
    }
    const size_t bufferSize =
        std::min(chunkSize, (size_t(facts.st_size) + alignment) / alignment * alignment);
    const Buffer buffer = allocate(bufferSize);

    // Direct reads first; the pages go all the same, for file systems that quietly serve
    // some direct reads from the page cache (inline or compressed data).
    for (const int flags : {O_DIRECT, 0}) {
        const Descriptor in(reopen(fd, path, flags));
        if (in.get() < 0) {
            if (flags == O_DIRECT && errno == EINVAL) {
                continue;
            }
            return errno;
        }
        dropCachedPages(fd, in.get(), facts.st_size, flags != O_DIRECT);
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        int error = 0;
        const Reading reading = readAll(in.get(), buffer.get(), bufferSize, take, error);
        // What was read stays out of the page cache, as a direct read leaves it.
        ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
        if (reading == Reading::unsupported && flags == O_DIRECT) {
            continue;
        }
        return reading == Reading::done ? 0 : error;
    }
    return EINVAL;
}

bool holdsWritten(int fd, const QString& path, const ContentDigest& written) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        throw FileSystemError::fromErrno("Couldn't save", path, errno);
    }
    if (facts.st_size != written.size()) {
        return false;
    }
    std::optional<ContentDigest> read;
    const int error = readEach(fd, path, [&](const char* data, size_t size, qint64 offset) {
        if (offset == 0) {
            read.emplace();
        }
        read->add(data, size);
        return true;
    });
    if (error != 0) {
        throw FileSystemError::fromErrno("Couldn't save", path, error);
    }
    const ContentDigest empty;
    const ContentDigest& got = read ? *read : empty;
    return got.size() == written.size() && got.value() == written.value();
}

}  // namespace sorvela::DeviceReadBack
