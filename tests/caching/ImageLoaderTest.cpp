/*
 * Exercises ImageLoader, which shares one decode among all callers of a key, counts them as
 * waiters and caches a non-null result in its ImageCache. ManualDecode supplies the decode work as
 * futures the test completes by hand, so each test can place cancellations, joins, cache clears
 * and deliveries in an exact order. Stop tokens passed to load model callers leaving. The tests
 * check that only the last leaver cancels the shared decode, and that cancelled or stale decodes
 * still answer their callers but are not cached. They also check how the executor's ordering of
 * cancellation handling decides whether a late joiner keeps the decode.
 */
#include <QImage>
#include <QPromise>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/TaskExecutor.h"
#include "support/TestSupport.h"
#include "utilities/ImageLoader.h"

namespace sorvela {
namespace {

// Height is fixed and width varies, so images from different deliveries compare unequal.
QImage solid(int width) {
    QImage image(width, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// A decode the test finishes by hand: every call of its work opens a new pending result
// and remembers the stop token it ran with.
class ManualDecode {
public:
    // Each run of the returned work starts a fresh promise, records it with the stop token of the
    // task running it, and hands back its unfinished future. The promise is shared so that both
    // the record and deliver keep it alive.
    ImageLoader::Work work() {
        return [this] {
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            std::lock_guard lock(mutex_);
            calls_.push_back({promise, CurrentTask::token()});
            return promise->future();
        };
    }

    int calls() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(calls_.size());
    }
    // Returns test::waitUntil's verdict, which callers assert before indexing calls_.
    bool waitForCalls(int count) const {
        return test::waitUntil([&] { return calls() >= count; });
    }
    // at() throws if the given decode has not run yet.
    bool cancelled(int call) const {
        std::lock_guard lock(mutex_);
        return calls_.at(call).token.stop_requested();
    }
    // The promise is fetched under the lock but completed outside it, so anything finishing the
    // future sets off that calls back into this object does not block on the non-recursive mutex.
    void deliver(int call, const QImage& image) {
        std::shared_ptr<QPromise<QImage>> promise;
        {
            std::lock_guard lock(mutex_);
            promise = calls_.at(call).promise;
        }
        promise->addResult(image);
        promise->finish();
    }

private:
    struct Call {
        std::shared_ptr<QPromise<QImage>> promise;
        std::stop_token token;
    };
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class ImageLoaderTest : public ::testing::Test {
protected:
    // Blocks until the future finishes and returns its one result.
    QImage resultOf(QFuture<QImage> future) {
        future.waitForFinished();
        return future.result();
    }
    // Reports 0 when no request for key is in flight.
    qint64 waitersOf(const QString& key) {
        const auto request = loader.inFlight(key);
        return request ? request->waiters : 0;
    }

    // Declared before loader, so it is constructed first and is ready when loader is built from
    // it.
    std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>("test", 64, 0);
    ImageLoader loader{cache};
    ManualDecode decode;
};

TEST_F(ImageLoaderTest, TwoCallersOfOneKeyShareOneDecodeAndOneCacheEntry) {
    QFuture<QImage> first = loader.load("k", TaskPriority::userInitiated, decode.work());
    QFuture<QImage> second = loader.load("k", TaskPriority::userInitiated, decode.work());
    ASSERT_TRUE(decode.waitForCalls(1));
    // The second load joined the first request instead of running its own work, so there is one
    // decode with two waiters.
    EXPECT_EQ(waitersOf("k"), 2);

    const QImage image = solid(10);
    decode.deliver(0, image);

    EXPECT_EQ(resultOf(first), image);
    EXPECT_EQ(resultOf(second), image);
    EXPECT_EQ(decode.calls(), 1);
    EXPECT_EQ(cache->count(), 1);
    EXPECT_EQ(loader.cached("k"), image);
    EXPECT_EQ(loader.inFlightCount(), 0);

    // Once cached, a caller is answered at once without any work.
    QFuture<QImage> third = loader.load("k", TaskPriority::userInitiated, decode.work());
    EXPECT_TRUE(third.isFinished());
    EXPECT_EQ(decode.calls(), 1);
}

TEST_F(ImageLoaderTest, ACancelledCallerLeavesButStillReceivesTheSharedResult) {
    std::stop_source leaving;
    QFuture<QImage> cancelled =
        loader.load("k", TaskPriority::userInitiated, decode.work(), leaving.get_token());
    QFuture<QImage> staying = loader.load("k", TaskPriority::userInitiated, decode.work());
    ASSERT_TRUE(decode.waitForCalls(1));

    // The stop is handled asynchronously, hence the wait; with another waiter still present, the
    // decode's token must stay unstopped.
    leaving.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return waitersOf("k") == 1; }));
    EXPECT_FALSE(decode.cancelled(0));

    const QImage image = solid(12);
    decode.deliver(0, image);
    EXPECT_EQ(resultOf(cancelled), image);
    EXPECT_EQ(resultOf(staying), image);
    EXPECT_EQ(loader.cached("k"), image);
}

TEST_F(ImageLoaderTest, TheLastCallerLeavingCancelsTheDecodeAndItsLateResultIsNotCached) {
    std::stop_source leaving;
    QFuture<QImage> abandoned =
        loader.load("k", TaskPriority::userInitiated, decode.work(), leaving.get_token());
    ASSERT_TRUE(decode.waitForCalls(1));
    // The request id lets the test tell this request from the one started after it.
    const quint64 oldId = loader.inFlight("k")->id;

    leaving.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return !loader.inFlight("k").has_value(); }));
    // The decode is stopped just after its entry goes, by the thread that saw it go.
    EXPECT_TRUE(test::waitUntil([&] { return decode.cancelled(0); }));

    // With the old entry gone, a new load starts a second decode under a new id instead of joining
    // the cancelled one.
    QFuture<QImage> fresh = loader.load("k", TaskPriority::userInitiated, decode.work());
    ASSERT_TRUE(decode.waitForCalls(2));
    ASSERT_TRUE(loader.inFlight("k").has_value());
    const quint64 newId = loader.inFlight("k")->id;
    EXPECT_NE(newId, oldId);

    // The cancelled decode still produced an image: its caller gets it, the cache does
    // not, and the newer request is left in place.
    const QImage late = solid(5);
    decode.deliver(0, late);
    EXPECT_EQ(resultOf(abandoned), late);
    EXPECT_TRUE(loader.cached("k").isNull());
    ASSERT_TRUE(loader.inFlight("k").has_value());
    EXPECT_EQ(loader.inFlight("k")->id, newId);

    const QImage current = solid(6);
    decode.deliver(1, current);
    EXPECT_EQ(resultOf(fresh), current);
    EXPECT_EQ(loader.cached("k"), current);
}

TEST(ImageLoader, ACallerJoiningBeforeTheLastCancellationIsHandledKeepsTheDecode) {
    // One worker, so the handling of the cancellation can be held back deterministically.
    TaskExecutor executor(1);
    auto cache = std::make_shared<ImageCache>("test", 64, 0);
    // The loader posts both its work and the handling of cancellations to this one-worker
    // executor.
    ImageLoader loader(cache, executor);
    ManualDecode decode;
    std::stop_source leaving;
    QFuture<QImage> first =
        loader.load("k", TaskPriority::userInitiated, decode.work(), leaving.get_token());
    ASSERT_TRUE(decode.waitForCalls(1));

    // Occupy the worker before cancelling. (A task handed to an idle pool thread is
    // queued without its priority, so the worker must be busy for the order to hold.)
    std::latch holding(1);
    // holding proves the worker is inside the blocking task; hold keeps it there until the test
    // releases it.
    std::latch hold(1);
    executor.post(TaskPriority::userInitiated, [&] {
        holding.count_down();
        hold.wait();
    });
    holding.wait();
    leaving.request_stop();  // its handling now queues behind `hold`
    // This load joins while the stop is still queued, so the request counts two waiters and the
    // pending leave must not cancel it.
    QFuture<QImage> joined = loader.load("k", TaskPriority::userInitiated, decode.work());
    const auto waiters = [&] {
        const auto request = loader.inFlight("k");
        return request ? request->waiters : 0;
    };
    EXPECT_EQ(waiters(), 2);

    // Freeing the worker lets the queued leave run, dropping the waiters to 1 without stopping the
    // decode.
    hold.count_down();
    ASSERT_TRUE(test::waitUntil([&] { return waiters() == 1; }));
    EXPECT_FALSE(decode.cancelled(0));
    const QImage image = solid(7);
    decode.deliver(0, image);
    joined.waitForFinished();
    EXPECT_EQ(joined.result(), image);
    EXPECT_EQ(loader.cached("k"), image);
    EXPECT_EQ(decode.calls(), 1);
    // Waits for the stopped caller's future too before the loader and executor go out of scope.
    first.waitForFinished();
}

TEST_F(ImageLoaderTest, AnEmptyResultReachesEveryCallerAndIsNotCached) {
    QFuture<QImage> first = loader.load("k", TaskPriority::utility, decode.work());
    QFuture<QImage> second = loader.load("k", TaskPriority::utility, decode.work());
    ASSERT_TRUE(decode.waitForCalls(1));
    // A null image is passed to every waiter but never stored, and the request is still removed.
    decode.deliver(0, QImage());
    EXPECT_TRUE(resultOf(first).isNull());
    EXPECT_TRUE(resultOf(second).isNull());
    EXPECT_EQ(cache->count(), 0);
    EXPECT_EQ(loader.inFlightCount(), 0);
}

TEST_F(ImageLoaderTest, APrefetchStartsOnceAndKeepsAJoinedCancelledCallersDecodeAlive) {
    cache->setImage("cached", solid(3));
    // A key already in the cache needs no decode, so no request appears.
    loader.prefetch("cached", decode.work());
    EXPECT_EQ(loader.inFlightCount(), 0);

    loader.prefetch("k", decode.work());
    loader.prefetch("k", decode.work());  // already being decoded: costs nothing more
    ASSERT_TRUE(decode.waitForCalls(1));
    // Each prefetch counts as a waiter of the one request.
    EXPECT_EQ(waitersOf("k"), 2);

    std::stop_source leaving;
    QFuture<QImage> visible =
        loader.load("k", TaskPriority::userInitiated, decode.work(), leaving.get_token());
    EXPECT_EQ(waitersOf("k"), 3);
    // Stopping the visible caller drops the count to 2; the prefetch waiters keep the decode from
    // being cancelled.
    leaving.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return waitersOf("k") == 2; }));
    EXPECT_FALSE(decode.cancelled(0));

    const QImage image = solid(9);
    decode.deliver(0, image);
    EXPECT_EQ(resultOf(visible), image);
    EXPECT_EQ(loader.cached("k"), image);
    EXPECT_EQ(decode.calls(), 1);
}

TEST_F(ImageLoaderTest, ADecodeBegunBeforeTheCacheWasEmptiedIsNotCached) {
    QFuture<QImage> before = loader.load("k", TaskPriority::userInitiated, decode.work());
    ASSERT_TRUE(decode.waitForCalls(1));
    cache->removeAll();  // as when the display colour space changes

    const QImage stale = solid(4);
    // removeAll advanced the cache generation after this decode began, so its result reaches the
    // caller but is refused by the cache.
    decode.deliver(0, stale);
    EXPECT_EQ(resultOf(before), stale);
    EXPECT_TRUE(loader.cached("k").isNull());
    EXPECT_EQ(loader.inFlightCount(), 0);

    // Nothing was cached, so the next load starts a fresh decode, recorded as call 1, whose result
    // is stored.
    QFuture<QImage> after = loader.load("k", TaskPriority::userInitiated, decode.work());
    ASSERT_TRUE(decode.waitForCalls(2));
    const QImage fresh = solid(8);
    decode.deliver(1, fresh);
    EXPECT_EQ(resultOf(after), fresh);
    EXPECT_EQ(loader.cached("k"), fresh);
}

TEST(ImageLoader, ADecodeWhoseOnlyCallerLeftBeforeItStartedNeverRuns) {
    // A single worker, blocked below, keeps posted tasks queued long enough for their order to
    // decide the outcome.
    TaskExecutor executor(1);
    ImageLoader loader(std::make_shared<ImageCache>("test", 64, 0), executor);
    ManualDecode decode;
    std::latch holding(1);
    std::latch hold(1);
    executor.post(TaskPriority::userInitiated, [&] {
        holding.count_down();
        hold.wait();
    });
    holding.wait();

    std::stop_source cancelled;
    // The token is stopped before the load, so the caller has already left when its request is
    // created.
    cancelled.request_stop();
    // The leaving is handled at a higher priority than this utility load's work.
    QFuture<QImage> result =
        loader.load("k", TaskPriority::utility, decode.work(), cancelled.get_token());
    // Releasing the worker lets the queued leave run before the utility work; the request is gone
    // by then, the decode is never called and the future finishes with a null image.
    hold.count_down();

    result.waitForFinished();
    EXPECT_TRUE(result.result().isNull());
    EXPECT_EQ(loader.inFlightCount(), 0);
    EXPECT_EQ(decode.calls(), 0);
}

}  // namespace
}  // namespace sorvela
