#include "failingreads/MapTruncation.h"

#include <QFile>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

namespace sorvela::test::MapTruncation {

namespace {

std::atomic<bool> armed{false};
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
    if (armed && path == armedPath && truncate(path.c_str(), 0) == 0) {
        cut = true;
        armed = false;
    }
}

}  // namespace

void arm(const QString& path) {
    const std::lock_guard lock(mutex);
    armedPath = QFile::encodeName(path).toStdString();
    cut = false;
    armed = true;
}

bool happened() {
    const std::lock_guard lock(mutex);
    armed = false;
    return cut;
}

}  // namespace sorvela::test::MapTruncation

// Takes the place of the C library's mmap() for every library in this program (the
// program's own symbol comes first).
extern "C" __attribute__((visibility("default"))) void* mmap(void* address, size_t length,
                                                             int protection, int flags, int fd,
                                                             off_t offset) {
    using Mmap = void* (*)(void*, size_t, int, int, int, off_t);
    static const auto real = reinterpret_cast<Mmap>(dlsym(RTLD_NEXT, "mmap"));
    void* const mapped = real(address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && fd >= 0 && sorvela::test::MapTruncation::armed) {
        sorvela::test::MapTruncation::cutIfArmed(fd);
    }
    return mapped;
}
