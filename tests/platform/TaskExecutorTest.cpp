/*
 * Checks TaskExecutor, a worker pool that runs posted work by priority with optional stop tokens.
 * It also covers the run and then helpers, which deliver results through QFuture, and
 * MainThread::post, which queues work onto the main thread. Running tasks read their own state
 * through CurrentTask and TaskExecutor's static current and currentPriority. Latches hold workers
 * or the test thread so that ordering and cancellation happen at chosen moments. waitForDone is
 * called before the locals that tasks capture go out of scope.
 */
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/MainThread.h"
#include "platform/TaskExecutor.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(TaskExecutor, MixedPrioritiesWithHalfCancelledAllEndAndCancelledOnesObserveIt) {
    TaskExecutor executor(4);
    constexpr int count = 1000;
    std::vector<std::stop_source> sources(count);
    std::atomic<int> completed{0};
    std::atomic<int> observedCancel{0};
    std::atomic<int> wronglyCancelled{0};
    std::latch started(1);

    // Hold the workers until every task is queued, so cancellation happens both before
    // tasks start and while the first ones are running.
    for (int i = 0; i < count; ++i) {
        // Priorities cycle over the enum values 0, 1 and 2, and every even task is cancelled, so
        // cancelled tasks are spread across all three priorities.
        const auto priority = static_cast<TaskPriority>(i % 3);
        const bool cancelled = i % 2 == 0;
        executor.post(
            priority,
            [&, cancelled] {
                started.wait();
                if (CurrentTask::isCancelled()) {
                    (cancelled ? observedCancel : wronglyCancelled)++;
                    return;
                }
                completed++;
            },
            sources[i].get_token());
    }
    // The stops are requested while any started task is blocked on the latch. Some tasks are
    // therefore stopped while queued and others while already running.
    for (int i = 0; i < count; i += 2) {
        sources[i].request_stop();
    }
    started.count_down();
    executor.waitForDone();

    // Of the 1000 tasks, 500 each: every even task observed its stop, whether it was requested
    // before or after the task was picked up.
    EXPECT_EQ(observedCancel.load(), count / 2);
    EXPECT_EQ(completed.load(), count / 2);
    EXPECT_EQ(wronglyCancelled.load(), 0);
}

TEST(TaskExecutor, CancellationHandlerRunsWhenRunningTaskIsStopped) {
    TaskExecutor executor(2);
    std::stop_source source;
    std::latch registered(1);
    std::latch handled(1);
    executor.post(
        TaskPriority::normal,
        [&] {
            // The handler is registered inside the running task. The stop requested later from the
            // test thread must invoke it, which releases handled and lets the task finish.
            auto handler = CurrentTask::onCancel([&] { handled.count_down(); });
            registered.count_down();
            handled.wait();
            EXPECT_TRUE(CurrentTask::isCancelled());
        },
        source.get_token());
    // Waiting for registration first makes the stop arrive while the task runs, not before it
    // starts.
    registered.wait();
    source.request_stop();
    executor.waitForDone();
}

TEST(TaskExecutor, HigherPriorityRunsFirstWhenWorkersAreBusyAndWorkPostedAheadBeforeAll) {
    TaskExecutor executor(1);
    std::latch gate(1);
    std::mutex mutex;
    std::vector<int> order;
    std::optional<TaskPriority> aheadRanAs;
    // With one worker, this gate task occupies it so that the four tasks below are all queued
    // before any of them runs.
    executor.post(TaskPriority::normal, [&] { gate.wait(); });
    executor.post(TaskPriority::utility, [&] { std::lock_guard l(mutex); order.push_back(0); });
    executor.post(TaskPriority::userInitiated, [&] { std::lock_guard l(mutex); order.push_back(2); });
    executor.post(TaskPriority::normal, [&] { std::lock_guard l(mutex); order.push_back(1); });
    // postAhead puts this task before the others even though utility is the lowest of these
    // priorities, and it still runs as utility.
    executor.postAhead(TaskPriority::utility, [&] {
        std::lock_guard l(mutex);
        order.push_back(3);
        aheadRanAs = TaskExecutor::currentPriority();
    });
    gate.count_down();
    executor.waitForDone();
    // 3 runs first because it was posted ahead. Then come userInitiated, normal and utility,
    // regardless of posting order.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(aheadRanAs, TaskPriority::utility);
}

TEST(TaskExecutor, RunDeliversResultAndSkipsWorkCancelledBeforeStart) {
    TaskExecutor executor(2);
    QFuture<int> answer = executor.run(TaskPriority::normal, [] { return 42; });
    answer.waitForFinished();
    EXPECT_EQ(answer.result(), 42);

    std::stop_source source;
    source.request_stop();
    std::atomic<bool> ran{false};
    QFuture<int> skipped = executor.run(
        TaskPriority::normal, [&] { ran = true; return 1; }, source.get_token());
    skipped.waitForFinished();
    EXPECT_TRUE(skipped.isCanceled());
    EXPECT_FALSE(ran.load());
}

TEST(TaskExecutor, ContinuationRunsOnTheExecutorItAskedFor) {
    TaskExecutor first(2);
    TaskExecutor second(2);
    std::atomic<TaskExecutor*> producerExecutor{nullptr};
    std::atomic<TaskExecutor*> continuationExecutor{nullptr};
    QFuture<int> produced = first.run(TaskPriority::normal, [&] {
        producerExecutor = TaskExecutor::current();
        return 20;
    });
    // The continuation waits for produced and runs on second at its own priority; 20 + 1 gives 21.
    QFuture<int> continued = then(produced, second, TaskPriority::userInitiated, [&](int value) {
        continuationExecutor = TaskExecutor::current();
        return value + 1;
    });
    continued.waitForFinished();
    EXPECT_EQ(continued.result(), 21);
    EXPECT_EQ(producerExecutor.load(), &first);
    EXPECT_EQ(continuationExecutor.load(), &second);
    // The test thread belongs to neither executor, so current is null here.
    EXPECT_EQ(TaskExecutor::current(), nullptr);
}

TEST(TaskExecutor, ContinuationPassesCancellationOn) {
    TaskExecutor executor(2);
    std::stop_source source;
    source.request_stop();
    std::atomic<bool> ran{false};
    QFuture<int> cancelled = executor.run(TaskPriority::normal, [] { return 1; }, source.get_token());
    // A cancelled predecessor cancels the continuation without calling it.
    QFuture<int> continued = then(cancelled, executor, TaskPriority::normal, [&](int v) {
        ran = true;
        return v;
    });
    continued.waitForFinished();
    EXPECT_TRUE(continued.isCanceled());
    EXPECT_FALSE(ran.load());
}

TEST(MainThread, PostsFromPoolThreadsRunOnMainThreadInOrder) {
    TaskExecutor executor(1);
    std::vector<int> order;
    std::atomic<bool> allMain{true};
    // The posted work must run on this thread.
    QThread* mainThread = QThread::currentThread();
    executor.post(TaskPriority::normal, [&] {
        for (int i = 0; i < 100; ++i) {
            // A hundred posts come from a single pool thread and must run in the order they were
            // posted.
            MainThread::post([&, i] {
                allMain = allMain && QThread::currentThread() == mainThread;
                order.push_back(i);
            });
        }
    });
    executor.waitForDone();
    // order is touched only by the posted work on the main thread, so it is read only after all
    // 100 entries have arrived.
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allMain.load());
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(MainThread, PostToDestroyedReceiverIsDropped) {
    auto* receiver = new QObject;
    bool ran = false;
    // The post is tied to a QPointer, and the receiver is deleted before the work can run, so the
    // work must be dropped.
    MainThread::post(QPointer<QObject>(receiver), [&] { ran = true; });
    delete receiver;
    bool marker = false;
    // A later plain post serves as a marker. Since posts run in order, once the marker has run the
    // dropped one would already have run if it were going to.
    MainThread::post([&] { marker = true; });
    ASSERT_TRUE(test::waitUntil([&] { return marker; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace sorvela
