#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace sorvela {

// The address ranges a signal handler looks faults up in while other threads add and
// remove them: a fixed table of lock-free atomics, nothing allocated, nothing locked on
// the handler's side. A range a search finds is whole (never the start of one range and
// the end of the next in the same slot), and it stays in the table until that search
// ends: remove() waits for the searches under way, so what a handler is about to change
// is still the range it found.
class GuardedRanges {
public:
    using Slot = int;
    static constexpr Slot capacity = 256;

    struct Range {
        Slot slot;
        std::uintptr_t begin;
        std::uintptr_t end;
    };

    // Adds [begin, end), begin not 0; none when every slot is taken.
    std::optional<Slot> add(std::uintptr_t begin, std::uintptr_t end);
    // Takes the range out, once no search holds it any more. Returns whether it was marked
    // failed, and frees the slot for the next add().
    bool remove(Slot slot);

    // A look-up, safe in a signal handler. While it lasts, what it finds stays in the table.
    class Search {
    public:
        explicit Search(GuardedRanges& ranges);
        ~Search();
        Search(const Search&) = delete;
        Search& operator=(const Search&) = delete;

        std::optional<Range> find(std::uintptr_t address) const;
        // Remembers that reading the range found in `slot` failed; remove() tells.
        void markFailed(Slot slot) const;

    private:
        GuardedRanges& ranges_;
    };

private:
    struct Entry {
        std::atomic<bool> taken{false};
        // 0 while the slot holds no range: set last by add(), cleared first by remove().
        std::atomic<std::uintptr_t> begin{0};
        std::atomic<std::uintptr_t> end{0};
        std::atomic<bool> failed{false};
    };
    static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);
    static_assert(std::atomic<int>::is_always_lock_free);

    Entry entries_[capacity];
    std::atomic<int> searches_{0};
};

}  // namespace sorvela
