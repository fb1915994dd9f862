// Reads that crash, outgrow or outlast their reader process: each ends alone with the
// answer a refused file gets, and the pool goes on reading honest files.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <stop_token>
#include <thread>

#include "platform/CurrentTask.h"
#include "reading/OwnReaderPool.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using namespace std::chrono_literals;

class ReaderLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        honest = folder.filePath(QStringLiteral("honest.jpg"));
        test::writeFile(honest, test::fewestBitsJpeg(QSize(64, 48), false));
        // 100 MP of flat grey: cheap to write, 400 MB to decode.
        large = folder.filePath(QStringLiteral("large.jpg"));
        test::writeFile(large, test::fewestBitsJpeg(QSize(10000, 10000), false));
    }

    // The honest file still reads, its pixels and its metadata, through the same pool.
    void expectHonestReads() {
        const std::optional<QImage> decoded = CardReads::decodeOriginal(honest);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), QSize(64, 48));
        const std::optional<QVariantMap> properties = CardReads::properties(honest, false);
        ASSERT_TRUE(properties);
        EXPECT_EQ(properties->value(QStringLiteral("PixelWidth")).toInt(), 64);
    }

    // Decodes `large` on a thread of its own; `meanwhile` runs once its reader is busy.
    template <class Meanwhile>
    std::optional<QImage> decodeLargeWhile(test::OwnReaderPool& readers, Meanwhile meanwhile) {
        std::optional<QImage> decoded;
        bool done = false;
        std::thread reading([&] {
            decoded = CardReads::decodeOriginal(large);
            done = true;
        });
        const bool busy = test::waitUntil([&] { return !readers.pool().busyReaders().empty(); });
        if (busy) {
            meanwhile(readers.pool().busyReaders().front());
        }
        reading.join();
        EXPECT_TRUE(busy);
        EXPECT_TRUE(done);
        return decoded;
    }

    QTemporaryDir folder;
    QString honest;
    QString large;
};

TEST_F(ReaderLimitsTest, CrashingReaderEndsItsReadAlone) {
    // exiv2's CRW parser recurses once a directory level and runs out of stack.
    const QString deep = folder.filePath(QStringLiteral("deep.crw"));
    test::writeFile(deep, test::nestedCiffDirectories(100'000));
    test::OwnReaderPool readers(test::quickLimits());

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CardReads::properties(deep, true));
    EXPECT_FALSE(CardReads::decodeOriginal(deep, 512));
    EXPECT_LT(clock.elapsed(), test::scaled(5000));
    expectHonestReads();
}

TEST_F(ReaderLimitsTest, ReadPastTheMemoryLimitIsRefused) {
    {
        ReaderLimits limits = test::quickLimits();
        limits.decodeMemory = 320LL << 20;
        test::OwnReaderPool readers(limits);
        EXPECT_FALSE(CardReads::decodeOriginal(large));
        expectHonestReads();
    }
    // Within the app's limit the same picture decodes whole: its pixels cross once.
    test::OwnReaderPool readers(test::quickLimits());
    const std::optional<QImage> decoded = CardReads::decodeOriginal(large);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(10000, 10000));
}

TEST_F(ReaderLimitsTest, ReadPastTheCpuLimitIsRefused) {
    ReaderLimits limits = test::quickLimits();
    limits.decodeCpuBase = 30ms;
    limits.decodeCpuCeiling = 30ms;
    test::OwnReaderPool readers(limits);

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CardReads::decodeOriginal(large));
    EXPECT_LT(clock.elapsed(), test::scaled(2000));
    expectHonestReads();
}

TEST_F(ReaderLimitsTest, StoppedReaderIsKilledAtTheWallCeilingWithoutHoldingOtherReads) {
    test::OwnReaderPool readers(test::quickLimits());
    QElapsedTimer clock;
    const std::optional<QImage> decoded = decodeLargeWhile(readers, [&](pid_t reader) {
        ::kill(reader, SIGSTOP);
        clock.start();
        // Another file's read takes another reader meanwhile.
        expectHonestReads();
        EXPECT_LT(clock.elapsed(), test::scaled(1500));
    });
    EXPECT_FALSE(decoded);
    EXPECT_LT(clock.elapsed(), test::scaled(3000) + test::scaled(1000));
    expectHonestReads();
}

TEST_F(ReaderLimitsTest, ReaderKilledMidReadEndsItsRead) {
    test::OwnReaderPool readers(test::quickLimits());
    const std::optional<QImage> decoded =
        decodeLargeWhile(readers, [](pid_t reader) { ::kill(reader, SIGKILL); });
    EXPECT_FALSE(decoded);
    expectHonestReads();
}

// A read whose caller no longer wants it ends at once, and its reader with it: a large
// decode would otherwise hold a reader's CPU and memory for a picture nobody sees.
TEST_F(ReaderLimitsTest, CancelledReadEndsWithItsReader) {
    test::OwnReaderPool readers(test::quickLimits());
    std::stop_source caller;
    std::optional<QImage> decoded;
    std::thread reading([&] {
        const CurrentTask::Scope task(caller.get_token());
        decoded = CardReads::decodeOriginal(large);
    });
    ASSERT_TRUE(test::waitUntil([&] { return !readers.pool().busyReaders().empty(); }));
    const pid_t reader = readers.pool().busyReaders().front();
    caller.request_stop();
    reading.join();
    EXPECT_FALSE(decoded);
    const std::vector<pid_t> left = readers.pool().readers();
    EXPECT_EQ(std::find(left.begin(), left.end(), reader), left.end());
    expectHonestReads();
}

TEST_F(ReaderLimitsTest, IdleReadersBeyondTheKeptOnesEnd) {
    ReaderLimits limits = test::quickLimits();
    limits.keptIdle = 1;
    limits.idleLinger = 100ms;
    test::OwnReaderPool readers(limits);
    // Two reads at once take two readers.
    const std::optional<QImage> decoded =
        decodeLargeWhile(readers, [&](pid_t) { expectHonestReads(); });
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(test::waitUntil([&] { return readers.pool().readers().size() == 1; }, 3000));
}

}  // namespace
}  // namespace sorvela
