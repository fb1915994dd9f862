#include "platform/MappedReadGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace sorvela::MappedReadGuard {

namespace {

// The signal handler reads this table, so it is a fixed array of atomics: no lock, no
// allocation. A slot is published by its `begin` and withdrawn by clearing it first.
struct GuardedMapping {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> failed{false};
};

constexpr int slotCount = 256;
GuardedMapping mappings[slotCount];

std::uintptr_t pageSize = 4096;
struct sigaction previousAction;
std::once_flag installed;

void passOn(int signal, siginfo_t* info, void* context) {
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        // What would have happened without us: the process ends with SIGBUS.
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &standard, nullptr);
        raise(SIGBUS);
    }
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMapping& mapping : mappings) {
        const std::uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = mapping.end.load(std::memory_order_relaxed);
        if (begin == 0 || address < begin || address >= end) {
            continue;
        }
        // Zeros from the faulting page to the end: a cut file is gone from there on, and
        // one replacement spares a signal per page. The raw system call, because the C
        // library's function may be wrapped by tools that are not safe in a signal handler.
        const std::uintptr_t page = address & ~(pageSize - 1);
        const long replaced = syscall(SYS_mmap, page, end - page, PROT_READ,
                                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (replaced != -1) {
            mapping.failed.store(true, std::memory_order_relaxed);
            errno = savedErrno;
            return;  // the read runs again and finds zeros
        }
        break;
    }
    errno = savedErrno;
    passOn(signal, info, context);
}

void install() {
    pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousAction);
}

}  // namespace

std::optional<Slot> guard(const void* begin, std::size_t length) {
    std::call_once(installed, install);
    for (Slot slot = 0; slot < slotCount; ++slot) {
        GuardedMapping& mapping = mappings[slot];
        if (mapping.taken.exchange(true, std::memory_order_acquire)) {
            continue;
        }
        const auto first = reinterpret_cast<std::uintptr_t>(begin);
        mapping.failed.store(false, std::memory_order_relaxed);
        mapping.end.store(first + (length + pageSize - 1) / pageSize * pageSize,
                          std::memory_order_relaxed);
        mapping.begin.store(first, std::memory_order_release);
        return slot;
    }
    return std::nullopt;
}

bool release(Slot slot) {
    GuardedMapping& mapping = mappings[slot];
    mapping.begin.store(0, std::memory_order_release);
    const bool failed = mapping.failed.exchange(false, std::memory_order_relaxed);
    mapping.taken.store(false, std::memory_order_release);
    return failed;
}

}  // namespace sorvela::MappedReadGuard
