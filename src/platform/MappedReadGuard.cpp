#include "platform/MappedReadGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/GuardedRanges.h"

namespace sorvela::MappedReadGuard {

namespace {

GuardedRanges mappings;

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

// Zeros from the faulting page to the end of the guarded mapping holding `address`: a
// cut file is gone from there on, and one replacement spares a signal per page. Returns
// whether there was such a mapping and it was replaced.
bool replaceWithZeros(std::uintptr_t address) {
    const GuardedRanges::Search search(mappings);
    const std::optional<GuardedRanges::Range> mapping = search.find(address);
    if (!mapping) {
        return false;
    }
    // The raw system call, because the C library's function may be wrapped by tools that
    // are not safe in a signal handler.
    const std::uintptr_t page = address & ~(pageSize - 1);
    const long replaced = syscall(SYS_mmap, page, mapping->end - page, PROT_READ,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (replaced == -1) {
        return false;
    }
    search.markFailed(mapping->slot);
    return true;
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    // Only the kernel's word that a mapped page could not be read (a file cut short under
    // its mapping, a read error) is taken; a SIGBUS another program or this one sent,
    // whatever address it carries, goes on as if there were no guard.
    const bool replaced = info->si_code == BUS_ADRERR &&
                          replaceWithZeros(reinterpret_cast<std::uintptr_t>(info->si_addr));
    errno = savedErrno;
    if (replaced) {
        return;  // the read runs again and finds zeros
    }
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
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    return mappings.add(first, first + (length + pageSize - 1) / pageSize * pageSize);
}

bool release(Slot slot) {
    return mappings.remove(slot);
}

}  // namespace sorvela::MappedReadGuard
