#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TaskExecutor.h"
#include "support/ChildProcess.h"
#include "support/ThreadLimit.h"
#include "utilities/AsyncLimiter.h"

namespace sorvela {
namespace {

using Priority = AsyncLimiter::Priority;

// Queues one waiter per letter of `arrivals` ('h' high, 'l' low) behind two held slots and
// returns the order in which releases grant them.
std::vector<int> grantOrder(const std::string& arrivals) {
    AsyncLimiter limiter(2);
    limiter.acquire(Priority::high, {}, [](bool) {});
    limiter.acquire(Priority::high, {}, [](bool) {});
    std::vector<int> granted;
    for (int i = 0; i < static_cast<int>(arrivals.size()); ++i) {
        const Priority priority = arrivals[i] == 'h' ? Priority::high : Priority::low;
        limiter.acquire(priority, {}, [&granted, i](bool ok) {
            EXPECT_TRUE(ok);
            granted.push_back(i);
        });
    }
    EXPECT_EQ(limiter.waiting(), static_cast<int>(arrivals.size()));
    for (size_t i = 0; i < arrivals.size(); ++i) {
        limiter.release();
        EXPECT_EQ(limiter.running(), 2);
    }
    return granted;
}

TEST(AsyncLimiter, ReleasesGrantHighBeforeLowAndOldestFirstWithinAPriority) {
    struct Case {
        std::string arrivals;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"llh", {2, 0, 1}},    // two low waiters A, B, then high C: C, A, B
        {"lll", {0, 1, 2}},    // only low: oldest first
        {"hlhh", {0, 2, 3, 1}},  // several high: oldest high first, low last
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grantOrder(c.arrivals), c.order) << c.arrivals;
    }
}

TEST(AsyncLimiter, ASlotPassesStraightToTheWaiterAndAllReleasesEmptyIt) {
    AsyncLimiter limiter(2);
    QFuture<bool> first = limiter.acquire(Priority::high);
    QFuture<bool> second = limiter.acquire(Priority::high);
    QFuture<bool> third = limiter.acquire(Priority::low);
    ASSERT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_TRUE(first.result() && second.result());
    EXPECT_FALSE(third.isFinished());

    limiter.release();
    ASSERT_TRUE(third.isFinished());
    EXPECT_TRUE(third.result());
    EXPECT_EQ(limiter.running(), 2);

    limiter.release();
    limiter.release();
    EXPECT_EQ(limiter.running(), 0);
    EXPECT_EQ(limiter.waiting(), 0);
}

TEST(AsyncLimiter, ACancelledWaiterLeavesWithARefusalAndOthersKeepTheirSlots) {
    AsyncLimiter limiter(2);
    limiter.acquire(Priority::high);
    limiter.acquire(Priority::high);
    std::stop_source cancelled;
    QFuture<bool> leaving = limiter.acquire(Priority::high, cancelled.get_token());
    QFuture<bool> staying = limiter.acquire(Priority::low);

    cancelled.request_stop();
    leaving.waitForFinished();

    EXPECT_FALSE(leaving.result());
    EXPECT_EQ(limiter.running(), 2);
    EXPECT_EQ(limiter.waiting(), 1);
    limiter.release();
    ASSERT_TRUE(staying.isFinished());
    EXPECT_TRUE(staying.result());
}

TEST(AsyncLimiter, AnAlreadyCancelledCallerIsRefusedOnlyWhenItWouldHaveToWait) {
    AsyncLimiter limiter(1);
    std::stop_source cancelled;
    cancelled.request_stop();

    QFuture<bool> free = limiter.acquire(Priority::low, cancelled.get_token());
    ASSERT_TRUE(free.isFinished());
    EXPECT_TRUE(free.result());

    QFuture<bool> full = limiter.acquire(Priority::high, cancelled.get_token());
    ASSERT_TRUE(full.isFinished());
    EXPECT_FALSE(full.result());
    EXPECT_EQ(limiter.waiting(), 0);
    EXPECT_EQ(limiter.running(), 1);
}

TEST(AsyncLimiter, AGrantThatWinsTheRaceWithCancellationStandsAndMustBeReleased) {
    AsyncLimiter limiter(1);
    limiter.acquire(Priority::high);
    std::stop_source source;
    QFuture<bool> waiter = limiter.acquire(Priority::high, source.get_token());

    limiter.release();  // grants the waiter before its cancellation is handled
    source.request_stop();

    ASSERT_TRUE(waiter.isFinished());
    EXPECT_TRUE(waiter.result());
    EXPECT_EQ(limiter.running(), 1);
    limiter.release();
    EXPECT_EQ(limiter.running(), 0);
}

TEST(AsyncLimiter, RunSkipsTheOperationOfACancelledCallerThatMustWait) {
    AsyncLimiter limiter(2);
    limiter.acquire(Priority::high);
    limiter.acquire(Priority::high);
    std::stop_source cancelled;
    cancelled.request_stop();
    std::atomic<bool> ran{false};

    auto result = limiter.run(Priority::low, [&] { ran = true; return 1; },
                              cancelled.get_token());
    result.waitForFinished();

    EXPECT_FALSE(result.result().has_value());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(limiter.running(), 2);
}

TEST(AsyncLimiter, RunNeverExceedsTheLimitAndGivesEverySlotBack) {
    TaskExecutor executor(8);
    AsyncLimiter limiter(2, executor);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<QFuture<std::optional<int>>> results;
    std::mutex resultsMutex;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto future = limiter.run(i % 3 ? Priority::low : Priority::high, [&inside, &most, t, i] {
                    const int now = ++inside;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    --inside;
                    return t * 100 + i;
                });
                std::lock_guard lock(resultsMutex);
                results.push_back(future);
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    int delivered = 0;
    for (auto& future : results) {
        future.waitForFinished();
        delivered += future.result().has_value() ? 1 : 0;
    }
    EXPECT_EQ(delivered, 100);
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(limiter.running(), 0);
}

// A waiting prefetch whose priority is raised (a photo on screen joined it) is let in
// like any visible request.
TEST(AsyncLimiter, ARaisedWaiterGoesAheadOfTheLowOnes) {
    AsyncLimiter limiter(1);
    limiter.acquire(Priority::high, {}, [](bool) {});
    std::vector<char> granted;
    const auto joined = AsyncLimiter::handle(Priority::low);
    limiter.acquire(Priority::low, {}, [&](bool) { granted.push_back('a'); });
    limiter.acquire(joined, {}, [&](bool) { granted.push_back('b'); });
    EXPECT_EQ(limiter.waiting(Priority::low), 2);
    joined->raise();
    EXPECT_EQ(limiter.waiting(Priority::high), 1);
    limiter.release();
    limiter.release();
    EXPECT_EQ(granted, std::vector<char>({'b', 'a'}));
}

// A library call that never returns must not keep its slot: the hold limit hands the
// slot on while the call goes on outside the limit. A call that was only slow still
// answers with its result when it ends.
TEST(AsyncLimiter, AnOperationOutlastingTheHoldLimitGivesItsSlotOnAndStillAnswers) {
    TaskExecutor executor(4);
    AsyncLimiter limiter(1, executor, std::chrono::milliseconds(100));
    std::latch unstick(1);
    auto slow = limiter.run(Priority::high, [&] {
        unstick.wait();
        return 1;
    });
    auto next = limiter.run(Priority::high, [] { return 2; });
    next.waitForFinished();
    ASSERT_EQ(next.result(), 2);
    EXPECT_FALSE(slow.isFinished());
    EXPECT_EQ(limiter.running(), 0);
    unstick.count_down();
    slow.waitForFinished();
    EXPECT_EQ(slow.result(), 1);
    EXPECT_EQ(limiter.running(), 0);
}

// The clock that ends holds runs on a thread of its own, started by the first hold. On a
// machine that has no thread to give at that moment, the operation still runs and
// answers; only its hold cannot end early.
[[maybe_unused]] const bool holdWithoutThreads =
    test::registerChildWork("hold-without-threads", [](const QStringList&) {
        TaskExecutor executor(1);
        executor.run(TaskPriority::userInitiated, [] { return 0; }).waitForFinished();
        if (!test::takeAwayThreads()) {
            return test::noThreadLimitHere;
        }
        AsyncLimiter limiter(1, executor, std::chrono::seconds(10));
        auto answer = limiter.run(Priority::high, [] { return 7; });
        answer.waitForFinished();
        const bool answered = answer.result() == 7 && limiter.running() == 0;
        test::giveBackThreads();
        return answered ? 0 : 1;
    });

TEST(AsyncLimiter, AHoldStartedWhenNoThreadCanStartStillRunsAndAnswers) {
    const int result = test::waitForChild(test::startChild("hold-without-threads", {}));
    if (result == test::noThreadLimitHere) {
        GTEST_SKIP() << "this process cannot be held to a process limit here";
    }
    EXPECT_EQ(result, 0) << "1: no answer, -1: the hold ended the process";
}

}  // namespace
}  // namespace sorvela
