// A name on a card that leads to no file: a pipe where a photo or a video was, as a
// device node or a reader that never answers would stand. Every reader of card data gives
// up on it at once, with nothing read; none waits for it to be written to.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/ImageProperties.h"
#include "services/CopyService.h"
#include "support/TestSupport.h"
#include "support/VideoReading.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// Runs `read` on a thread of its own and tells whether it ended within five seconds (of
// this build's pace). One that waits in the pipe is then let go, by opening and closing
// the pipe's writing end for as long as it takes, so that the test program can end.
bool endsByItself(const QString& pipe, const std::function<void()>& read) {
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        read();
        ended = true;
    });
    const auto waitFor = [&](std::chrono::milliseconds limit, const std::function<void()>& step) {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!ended && std::chrono::steady_clock::now() < giveUp) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    waitFor(std::chrono::seconds(5) * test::slowdown, [] {});
    const bool endedByItself = ended;
    waitFor(std::chrono::minutes(2) * test::slowdown, [&] {
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    });
    if (ended) {
        reader.join();
    } else {
        reader.detach();
    }
    return endedByItself;
}

TEST(NotAFile, EveryReaderOfCardDataGivesUpOnAPipeAtOnce) {
    QTemporaryDir card;
    const struct {
        const char* reader;
        const char* name;
        std::function<bool(const QString&)> givesNothing;
    } reads[] = {
        {"quick thumbnail", "IMG_1.HEIC",
         [](const QString& path) { return !ImageDecoder::embeddedThumbnail(path); }},
        {"quick thumbnail", "IMG_2.JPG",
         [](const QString& path) { return !ImageDecoder::embeddedThumbnail(path); }},
        {"full decode", "DSC_3.NEF",
         [](const QString& path) { return !ImageDecoder::decodeOriginal(path, 256); }},
        {"metadata", "IMG_4.JPG",
         [](const QString& path) { return !ImageProperties::read(path, false); }},
        {"metadata", "DSC_5.NEF",
         [](const QString& path) { return !ImageProperties::read(path, true); }},
        {"video", "IMG_6.MOV",
         [](const QString& path) {
             const test::VideoRead read = test::readVideo(path);
             return read.failed && read.pictures.isEmpty();
         }},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(std::string(read.reader) + " of " + read.name);
        const QString pipe = card.filePath(read.name);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        bool givesNothing = false;
        EXPECT_TRUE(endsByItself(pipe, [&] { givesNothing = read.givesNothing(pipe); }));
        EXPECT_TRUE(givesNothing);
    }
}

// A copy job fails the pipe, saying why, and copies the rest.
TEST(NotAFile, ACopyJobFailsAPipeAndCopiesTheRest) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("card") && QDir(root.path()).mkpath("out"));
    const QString pipe = root.filePath("card/IMG_1.MOV");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    test::writeFile(root.filePath("card/IMG_2.JPG"), "photo");
    QList<CopyService::Plan> plans;
    for (const char* name : {"IMG_1.MOV", "IMG_2.JPG"}) {
        CopyService::Plan plan;
        plan.source = root.filePath(QStringLiteral("card/") + name);
        plan.destination = root.filePath(QStringLiteral("out/") + name);
        plan.size = 5;
        plans.append(plan);
    }
    CopyService::Report report;
    EXPECT_TRUE(endsByItself(pipe, [&] {
        report = CopyService().copy(plans, root.filePath("out"), {}, {}).result();
    }));
    EXPECT_EQ(report.copied, 1);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].fileName, "IMG_1.MOV");
    EXPECT_EQ(report.failures[0].reason,
              QString::fromUtf8("Couldn't read \u201CIMG_1.MOV\u201D: Not an ordinary file."));
    EXPECT_EQ(test::readFile(root.filePath("out/IMG_2.JPG")), "photo");
    EXPECT_FALSE(QFile::exists(root.filePath("out/IMG_1.MOV")));
}

}  // namespace
}  // namespace sorvela
