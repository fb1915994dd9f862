#include "failingreads/MapTruncation.h"

#include <QFile>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

namespace sorvela::test::MapTruncation {

namespace {

// Read and written with the compiler's atomic built-ins: the mmap() below may call nothing
// a sanitizer follows (see there), and std::atomic's members are such calls.
bool armed = false;
std::mutex mutex;
std::string armedPath;
bool cut = false;

void cutIfArmed(int fd) {
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return;
    }
    const std::string path(target, size_t(length));
    const std::lock_guard lock(mutex);
    if (__atomic_load_n(&armed, __ATOMIC_RELAXED) && path == armedPath &&
        truncate(path.c_str(), 0) == 0) {
        cut = true;
        __atomic_store_n(&armed, false, __ATOMIC_RELEASE);
    }
}

}  // namespace

void arm(const QString& path) {
    const std::lock_guard lock(mutex);
    armedPath = QFile::encodeName(path).toStdString();
    cut = false;
    __atomic_store_n(&armed, true, __ATOMIC_RELEASE);
}

bool happened() {
    const std::lock_guard lock(mutex);
    __atomic_store_n(&armed, false, __ATOMIC_RELEASE);
    return cut;
}

}  // namespace sorvela::test::MapTruncation

// Takes the place of the C library's mmap() for every library in this program (the
// program's own symbol comes first). ThreadSanitizer's runtime maps memory through it too,
// while it starts and before it can follow any code: so the wrapper is not instrumented, and
// calls into code that is only once armed.
extern "C" __attribute__((visibility("default"), no_sanitize("thread"))) void* mmap(
    void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
    // Set on first use by hand: a static initialised on first use has a guard that calls
    // into the sanitizer.
    static Mmap real = nullptr;
    Mmap next = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
    if (next == nullptr) {
        next = reinterpret_cast<Mmap>(dlsym(RTLD_NEXT, "mmap"));
        __atomic_store_n(&real, next, __ATOMIC_RELEASE);
    }
    void* const mapped = next(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && fd >= 0 &&
        __atomic_load_n(&sorvela::test::MapTruncation::armed, __ATOMIC_ACQUIRE)) {
        sorvela::test::MapTruncation::cutIfArmed(fd);
    }
    return mapped;
}
