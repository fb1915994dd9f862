/*
 * Tests for KeyedTask, which runs loads tagged with a key and hands a future's result to a
 * callback only while that load is still the current one and its owner QObject is alive.
 * Restarting with a new key moves the generation on and asks the old token to stop, while the same
 * key keeps the running load. Pending wraps a started QPromise so each test decides when a future
 * ends and in what order. Results are posted, so the tests turn the event loop with processEvents
 * and test::waitUntil before checking what was applied.
 */
#include <QFuture>
#include <QObject>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

#include "support/TestSupport.h"
#include "views/common/KeyedTask.h"

namespace sorvela {
namespace {

// A future that is already running when deliver gets it, and that ends with exactly one result
// once finish is called.
struct Pending {
    QPromise<int> promise;
    Pending() { promise.start(); }
    void finish(int value) {
        promise.addResult(value);
        promise.finish();
    }
};

TEST(KeyedTask, OnlyTheCurrentLoadOfALiveOwnerIsApplied) {
    QObject owner;
    KeyedTask<QString> task(&owner);
    QList<int> applied;

    ASSERT_TRUE(task.restart("a"));
    const std::stop_token first = task.token();
    Pending stale;
    task.deliver(stale.promise.future(), [&](int value) { applied << value; });

    // A refused restart leaves the token untouched and does not count toward the generation.
    EXPECT_FALSE(task.restart("a")) << "the same key keeps its load";
    EXPECT_FALSE(first.stop_requested());
    ASSERT_TRUE(task.restart("b"));
    EXPECT_TRUE(first.stop_requested()) << "a new key cancels the old load";
    // Two accepted restarts, "a" then "b", give generation 2; the refused second "a" adds nothing.
    EXPECT_EQ(task.generation(), 2u);
    Pending current;
    task.deliver(current.promise.future(), [&](int value) { applied << value; });

    // The stale load ends first, so it would reach the callback first if delivery ignored which
    // load is current.
    stale.finish(1);
    current.finish(2);
    ASSERT_TRUE(test::waitUntil([&] { return !applied.isEmpty(); }));
    // One more pass of the event loop, so a late post of the stale 1 would show up before the list
    // is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, QList<int>{2});
}

TEST(KeyedTask, NothingIsAppliedAfterCancelOrWhenTheOwnerIsGone) {
    int applied = 0;
    Pending cancelled;
    Pending orphaned;
    {
        auto owner = std::make_unique<QObject>();
        KeyedTask<int> first(owner.get());
        first.restart(1);
        first.deliver(cancelled.promise.future(), [&](int) { ++applied; });
        first.cancel();
        EXPECT_FALSE(first.isRunning());
        EXPECT_TRUE(first.token().stop_requested());

        // Made on the heap so it can be deleted only after its owner is gone and the posted result
        // has had its turn.
        KeyedTask<int>* second = new KeyedTask<int>(owner.get());
        second->restart(1);
        second->deliver(orphaned.promise.future(), [&](int) { ++applied; });
        orphaned.finish(5);  // posted, but the owner goes before the post runs
        owner.reset();
        QCoreApplication::processEvents();
        delete second;
    }
    // This load ends only after the scope has closed, when both its task and its owner no longer
    // exist.
    cancelled.finish(4);
    QCoreApplication::processEvents();
    // Two passes, so a post queued while the first pass runs also gets its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, 0);
}

TEST(KeyedTask, AFutureThatEndsWithoutAResultHandsOverAnEmptyValue) {
    QObject owner;
    KeyedTask<int> task(&owner);
    task.restart(7);
    // Starts with a value so the wait below can tell that the callback replaced it with an empty
    // one.
    std::optional<QString> received = QString("unset");
    QPromise<std::optional<QString>> promise;
    promise.start();
    task.deliver(promise.future(), [&](std::optional<QString> value) { received = value; });
    // Cancelling before finish ends the future with no result, so the callback gets a default
    // std::optional that holds nothing.
    promise.future().cancel();
    promise.finish();
    ASSERT_TRUE(test::waitUntil([&] { return !received.has_value(); }));

    int ran = 0;
    // run does the work at the given priority and hands the returned 42 to the callback.
    task.run(
        TaskPriority::userInitiated, [] { return 41 + 1; }, [&](int value) { ran = value; });
    ASSERT_TRUE(test::waitUntil([&] { return ran == 42; }));
}

}  // namespace
}  // namespace sorvela
