/*
 * Checks ImageCache against its contract: the bounds of the three preset caches, and cost as
 * padded bytes per row times height. It also covers replacement and removal by null image,
 * least-recently-used eviction by count and by total cost, the keep-newest variant, generation
 * checks after removeAll, and exact bookkeeping under concurrent use. Most tests build a small
 * cache as ImageCache(name, megabytes, count limit) and fill it with uniform grey images whose
 * cost is easy to work out.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "utilities/ImageCache.h"

namespace sorvela {
namespace {

// Every pixel is set so the image is valid; the default RGB32 format takes four bytes per pixel.
QImage solid(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(Qt::gray);
    return image;
}

TEST(ImageCache, TheSystemsCachesHaveTheirBounds) {
    struct Case {
        ImageCache::Limits limits;
        const char* name;
        qint64 totalCostBytes;
        int countLimit;
    };
    const Case cases[] = {
        {ImageCache::thumbnails, "thumbnails", 512LL * 1024 * 1024, 0},
        {ImageCache::full, "full", 640LL * 1024 * 1024, 6},
        {ImageCache::preset, "preset", 120LL * 1024 * 1024, 6},
    };
    for (const Case& c : cases) {
        const ImageCache cache(c.limits);
        EXPECT_EQ(cache.name(), QString::fromLatin1(c.name));
        EXPECT_EQ(cache.totalCostLimit(), c.totalCostBytes) << c.name;
        EXPECT_EQ(cache.countLimit(), c.countLimit) << c.name;
    }
}

TEST(ImageCache, CostIsBytesPerRowTimesHeightIncludingRowPadding) {
    struct Case {
        QImage image;
        qint64 cost;
    };
    // Qt pads each row to a multiple of four bytes: seven RGB888 pixels take 21 bytes, padded to
    // 24, so the cost is 24 × 2 = 48.
    const Case cases[] = {
        {solid(100, 50), 100 * 4 * 50},
        // Rows of three one-byte pixels are padded to four bytes.
        {solid(3, 10, QImage::Format_Grayscale8), 4 * 10},
        {solid(7, 2, QImage::Format_RGB888), 24 * 2},
    };
    // Each case is also stored alone in a fresh 1 MB cache, so totalCost must equal the computed
    // cost exactly, e.g. 100 × 4 × 50 = 20,000 bytes for the first.
    for (const Case& c : cases) {
        EXPECT_EQ(ImageCache::costOf(c.image), c.cost);
        ImageCache cache("test", 1, 0);
        cache.setImage("k", c.image);
        EXPECT_EQ(cache.totalCost(), c.cost);
    }
}

TEST(ImageCache, StoringANullImageRemovesTheKeyAndReplacingUpdatesTheCost) {
    ImageCache cache("test", 1, 0);
    cache.setImage("a", solid(10, 10));
    // Replacing "a" must subtract the old 400-byte cost (10 × 4 × 10) rather than add to it,
    // leaving 800 and not 1,200.
    cache.setImage("a", solid(20, 10));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_EQ(cache.totalCost(), 20 * 4 * 10);
    EXPECT_EQ(cache.image("a").width(), 20);

    // A null image acts as removal: the key, its count and its cost all go.
    cache.setImage("a", QImage());
    EXPECT_TRUE(cache.image("a").isNull());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(ImageCache, TheSeventhImageEvictsTheLeastRecentlyUsed) {
    ImageCache cache(ImageCache::full);
    for (int i = 0; i < 6; ++i) {
        cache.setImage(QString::number(i), solid(8, 8));
    }
    ASSERT_FALSE(cache.image("0").isNull());  // "0" is now the most recently used

    // After six inserts the order is 0..5. Reading "0" moved it to the recent end, so "1" is least
    // recently used and is the one this seventh insert evicts.
    cache.setImage("6", solid(8, 8));

    EXPECT_EQ(cache.count(), 6);
    EXPECT_TRUE(cache.image("1").isNull());
    for (const char* kept : {"0", "2", "3", "4", "5", "6"}) {
        EXPECT_FALSE(cache.image(kept).isNull()) << kept;
    }
}

TEST(ImageCache, TotalCostBoundEvictsOldestAndNeverKeepsAnImageLargerThanTheBound) {
    ImageCache cache("test", 1, 0);  // 1,048,576 bytes
    const QImage quarterMB = solid(256, 256);  // 262,144 bytes
    // Four 262,144-byte images sum to exactly 1 << 20, so a total equal to the bound is still
    // allowed.
    for (int i = 0; i < 4; ++i) {
        cache.setImage(QString::number(i), quarterMB);
    }
    EXPECT_EQ(cache.count(), 4);
    EXPECT_EQ(cache.totalCost(), 1 << 20);

    // The fifth pushes the total over the bound and evicts the oldest, "0", keeping the count at
    // four.
    cache.setImage("4", quarterMB);
    EXPECT_EQ(cache.count(), 4);
    EXPECT_TRUE(cache.image("0").isNull());

    // At 1024 × 512 × 4 = 2,097,152 bytes this image exceeds the whole bound, so it is dropped
    // rather than kept.
    cache.setImage("huge", solid(1024, 512));  // 2 MB
    EXPECT_TRUE(cache.image("huge").isNull());
    EXPECT_LE(cache.totalCost(), cache.totalCostLimit());
}

TEST(ImageCache, ACacheThatKeepsItsNewestImageHoldsOneLargerThanTheBound) {
    // The fourth argument makes the cache keep its newest entry even when that entry alone exceeds
    // the bound; older entries are evicted to make room.
    ImageCache cache("test", 1, 0, true);
    cache.setImage("small", solid(256, 256));
    cache.setImage("huge", solid(1024, 512));  // 2 MB
    EXPECT_FALSE(cache.image("huge").isNull());
    EXPECT_TRUE(cache.image("small").isNull());
    EXPECT_EQ(cache.count(), 1);

    // Once something newer arrives, the oversized image is no longer newest and is evicted like
    // any other.
    cache.setImage("next", solid(256, 256));
    EXPECT_TRUE(cache.image("huge").isNull());
    EXPECT_FALSE(cache.image("next").isNull());
    EXPECT_TRUE(ImageCache::preset.keepsNewest);
}

TEST(ImageCache, RemoveAllEmptiesAndRefusesStoresOfWorkBegunBefore) {
    ImageCache cache(ImageCache::thumbnails);
    cache.setImage("256|/a.jpg", solid(4, 4));
    // This generation stands for work begun before the cache was emptied; setImageIfCurrent must
    // refuse it but accept the generation read afterwards.
    const quint64 before = cache.generation();

    cache.removeAll();

    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_FALSE(cache.setImageIfCurrent("256|/b.jpg", solid(4, 4), before));
    EXPECT_TRUE(cache.image("256|/b.jpg").isNull());
    EXPECT_TRUE(cache.setImageIfCurrent("256|/b.jpg", solid(4, 4), cache.generation()));
    EXPECT_FALSE(cache.image("256|/b.jpg").isNull());
}

TEST(ImageCache, ConcurrentReadersAndWritersKeepTheBookkeepingExact) {
    // Four threads store, read, remove and, for thread 0 at i = 0, 200 and 400, empty the cache
    // over 20 keys with a count limit of 8. Every image costs 16 × 16 × 4 = 1,024 bytes, so any
    // lost update shows as a total differing from count × 1,024.
    ImageCache cache("test", 1, 8);
    const QImage image = solid(16, 16);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // (t × 7 + i) % 20 starts each thread on a different key, e.g. thread 1 at key 7,
                // so threads collide on keys at shifting moments.
                const QString key = QString::number((t * 7 + i) % 20);
                cache.setImage(key, image);
                (void)cache.image(QString::number(i % 20));
                if (i % 50 == 0) {
                    cache.remove(key);
                }
                if (t == 0 && i % 200 == 0) {
                    cache.removeAll();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_LE(cache.count(), 8);
    EXPECT_EQ(cache.totalCost(), cache.count() * ImageCache::costOf(image));
}

}  // namespace
}  // namespace sorvela
