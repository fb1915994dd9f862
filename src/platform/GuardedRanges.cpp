#include "platform/GuardedRanges.h"

#include <thread>

namespace sorvela {

std::optional<GuardedRanges::Slot> GuardedRanges::add(std::uintptr_t begin, std::uintptr_t end) {
    for (Slot slot = 0; slot < capacity; ++slot) {
        Entry& entry = entries_[slot];
        if (entry.taken.exchange(true, std::memory_order_acquire)) {
            continue;
        }
        entry.failed.store(false, std::memory_order_relaxed);
        entry.end.store(end, std::memory_order_relaxed);
        entry.begin.store(begin, std::memory_order_release);
        return slot;
    }
    return std::nullopt;
}

bool GuardedRanges::remove(Slot slot) {
    Entry& entry = entries_[slot];
    entry.begin.store(0, std::memory_order_seq_cst);
    // A search that began before the range was withdrawn may hold it: the slot is not
    // changed, nor its memory given back by the caller, until that search ends. One that
    // begins later no longer sees the range.
    while (searches_.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
    const bool failed = entry.failed.exchange(false, std::memory_order_relaxed);
    entry.taken.store(false, std::memory_order_release);
    return failed;
}

GuardedRanges::Search::Search(GuardedRanges& ranges) : ranges_(ranges) {
    ranges_.searches_.fetch_add(1, std::memory_order_seq_cst);
}

GuardedRanges::Search::~Search() {
    ranges_.searches_.fetch_sub(1, std::memory_order_release);
}

std::optional<GuardedRanges::Range> GuardedRanges::Search::find(std::uintptr_t address) const {
    for (Slot slot = 0; slot < capacity; ++slot) {
        const Entry& entry = ranges_.entries_[slot];
        const std::uintptr_t begin = entry.begin.load(std::memory_order_seq_cst);
        if (begin == 0 || address < begin) {
            continue;
        }
        // The end add() stored before this begin: the slot cannot be given another range
        // while this search lasts.
        const std::uintptr_t end = entry.end.load(std::memory_order_relaxed);
        if (address < end) {
            return Range{slot, begin, end};
        }
    }
    return std::nullopt;
}

void GuardedRanges::Search::markFailed(Slot slot) const {
    ranges_.entries_[slot].failed.store(true, std::memory_order_relaxed);
}

}  // namespace sorvela
