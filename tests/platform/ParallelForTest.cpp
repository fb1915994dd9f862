/*
 * Checks parallelFor, which splits a count of indices into begin/end ranges and runs a body over
 * them on a TaskExecutor, with the calling thread taking part. The tests cover three things. Every
 * index must be covered exactly once across awkward counts. A loop started from a pool's only
 * thread must still finish. Chunks run by helpers must inherit the caller's cancellation token and
 * task priority.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <vector>

#include "platform/CurrentTask.h"
#include "platform/ParallelFor.h"
#include "platform/TaskExecutor.h"

namespace sorvela {
namespace {

TEST(ParallelFor, VisitsEveryIndexExactlyOnce) {
    TaskExecutor executor(4);
    // The counts include empty, single, fewer than the four workers, a power of two, and sizes
    // that do not split evenly such as 4097, so chunk boundaries are exercised.
    for (const int count : {0, 1, 2, 7, 16, 1000, 4097}) {
        std::vector<std::atomic<int>> visits(count);
        parallelFor(
            count,
            [&](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    // The counters are atomic because chunks run on several threads. Any index
                    // missed or visited twice shows up as a count other than 1.
                    visits[i]++;
                }
            },
            TaskPriority::normal, executor);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(visits[i].load(), 1) << "count " << count << " index " << i;
        }
    }
}

// A loop started on the only thread of a pool cannot get help from it; the caller
// must finish every chunk itself instead of waiting for helpers that never start.
TEST(ParallelFor, FinishesWhenCalledFromTheOnlyPoolThread) {
    TaskExecutor executor(1);
    std::atomic<int> total{0};
    // The latch lets the test thread wait for the posted loop to return before reading total.
    std::latch done(1);
    executor.post(TaskPriority::normal, [&] {
        parallelFor(
            100,
            [&](int begin, int end) { total += end - begin; },
            TaskPriority::normal, executor);
        done.count_down();
    });
    done.wait();
    EXPECT_EQ(total.load(), 100);
    executor.waitForDone();
}

TEST(ParallelFor, HelpersSeeTheCallersCancellation) {
    TaskExecutor executor(4);
    std::stop_source source;
    // The stop is requested before the loop starts, and the Scope makes that token current on the
    // calling thread. Every chunk, on whichever thread it runs, should then see isCancelled.
    source.request_stop();
    CurrentTask::Scope scope(source.get_token());
    std::atomic<int> notCancelled{0};
    parallelFor(
        64,
        [&](int begin, int end) {
            if (!CurrentTask::isCancelled()) {
                notCancelled += end - begin;
            }
        },
        TaskPriority::normal, executor);
    // Zero means no chunk, on the caller or on a helper, ran with a live token.
    EXPECT_EQ(notCancelled.load(), 0);
    executor.waitForDone();
}

TEST(ParallelFor, HelpersRunAtTheCallersPriority) {
    TaskExecutor executor(4);
    std::mutex mutex;
    std::set<TaskPriority> seen;
    std::latch done(1);
    // The loop is posted at utility so the calling thread has a current priority. Passing
    // std::nullopt to parallelFor leaves helpers to take on that priority.
    executor.post(TaskPriority::utility, [&] {
        parallelFor(
            64,
            [&](int, int) {
                std::lock_guard lock(mutex);
                // Each chunk records the priority of the thread it runs on. A set collapses the
                // repeats, so one entry is expected.
                seen.insert(TaskExecutor::currentPriority().value_or(TaskPriority::utility));
            },
            std::nullopt, executor);
        done.count_down();
    });
    done.wait();
    executor.waitForDone();
    EXPECT_EQ(seen, std::set<TaskPriority>{TaskPriority::utility});
    // The test thread is not a pool thread, so it has no current priority.
    EXPECT_FALSE(TaskExecutor::currentPriority().has_value());
}

}  // namespace
}  // namespace sorvela
