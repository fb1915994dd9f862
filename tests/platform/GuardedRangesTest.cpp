#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/GuardedRanges.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// A fault's handler has found the range it is about to fill with zeros while the range's
// owner ends the guard, to unmap that memory and guard the next file in the same slot. Were
// the slot changed under the handler, it would zero memory no guard covers any more, or take
// the start of one range with the end of the other.
TEST(GuardedRanges, ARangeFoundIsNotGivenUpUntilTheSearchEnds) {
    GuardedRanges ranges;
    const std::uintptr_t first = 0x10000, firstEnd = 0x30000;
    const std::uintptr_t next = 0x50000, nextEnd = 0x90000;
    const auto slot = ranges.add(first, firstEnd);
    ASSERT_TRUE(slot.has_value());

    std::atomic<bool> removed{false};
    bool removedFailed = false;
    std::optional<GuardedRanges::Range> found;
    std::thread owner;
    {
        const GuardedRanges::Search search(ranges);
        found = search.find(0x20000);
        owner = std::thread([&] {
            removedFailed = ranges.remove(*slot);
            removed = true;
            ranges.add(next, nextEnd);
        });
        EXPECT_FALSE(test::waitUntil([&] { return removed.load(); }, 200));
        // A fault that comes now finds the guard ended.
        EXPECT_FALSE(GuardedRanges::Search(ranges).find(0x20000).has_value());
        if (found) {
            search.markFailed(found->slot);
        }
    }
    owner.join();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->slot, *slot);
    EXPECT_EQ(found->begin, first);
    EXPECT_EQ(found->end, firstEnd);
    // The failure the handler noted reaches the owner.
    EXPECT_TRUE(removedFailed);
}

}  // namespace
}  // namespace sorvela
