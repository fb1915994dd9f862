// A card that fails under the loupe's video player: from one read call on, every read of
// the video finds its end or fails with EIO. The player then shows what it read before,
// or nothing, and the process lives on: no read makes it abort, crash or hang.
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/ReadFaults.h"
#include "support/TestSupport.h"
#include "support/VideoReading.h"

namespace sorvela {
namespace {

using test::ReadFaults::Fault;
using test::ReadFaults::Outcome;

constexpr int playedOrRefused = 0;
constexpr int gaveUp = 3;

// Argument: the video. Its first picture, then its last second played, as fast as it
// decodes: the reads of the file's start, of its first pictures, of a seek and of its end.
const bool registered = test::registerChildWork("read-video", [](const QStringList& arguments) {
    const test::VideoRead read = test::readVideo(arguments.value(0), test::PlayedPart::lastSecond);
    return read.failed || read.ended ? playedOrRefused : gaveUp;
});

TEST(FailingVideoReads, EveryVideoEndsByItselfWhereverItsReadsFail) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("video", folder);
    if (!test::ReadFaults::available()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    struct Run {
        QString video;
        int n = 0;
        int readCalls = 0;
        Fault fault = Fault::cutShort;
        test::ReadFaults::ChildResult result;
    };
    std::vector<Run> runs;
    // A phone's QuickTime movie with sound and a turn, and an HEVC MP4 file. Every read
    // call of every sample video is taken in turn with SORVELA_FAULT_EVERY_READ.
    const QStringList names =
        qEnvironmentVariableIsSet("SORVELA_FAULT_EVERY_READ")
            ? QDir(folder).entryList(QDir::Files)
            : QStringList{"apple_iphone6_gps_rot90.mov", "hevc_216x384_short.mp4"};
    for (const QString& name : names) {
        const QString video = folder + '/' + name;
        const auto readCalls = test::ReadFaults::countReads("read-video", {video}, video);
        ASSERT_TRUE(readCalls.has_value()) << name.toStdString();
        const QList<int> points = test::ReadFaults::faultPoints(*readCalls, 2);
        // One fault or the other, by turns: the player sees both as a read that failed.
        for (qsizetype i = 0; i < points.size(); ++i) {
            runs.push_back(
                {video, points[i], *readCalls, i % 2 == 0 ? Fault::cutShort : Fault::ioError, {}});
        }
    }
    // A few at a time: each waits on a child of its own.
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (size_t index = next++; index < runs.size(); index = next++) {
                Run& run = runs[index];
                run.result =
                    test::ReadFaults::runWithFault("read-video", {run.video}, run.video, run.n,
                                                   run.fault, std::chrono::seconds(60));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    for (const Run& run : runs) {
        const auto where = QStringLiteral("%1, %2 from read call %3 of %4")
                               .arg(run.video, run.fault == Fault::cutShort ? "cut short" : "EIO")
                               .arg(run.n)
                               .arg(run.readCalls);
        EXPECT_EQ(int(run.result.outcome), int(Outcome::ended))
            << where.toStdString() << " (1: crashed, 2: hung)";
        EXPECT_EQ(run.result.exitCode, playedOrRefused)
            << where.toStdString() << " (3: the player neither ended nor failed)";
    }
}

}  // namespace
}  // namespace sorvela
