// Copy jobs and the process's limit on open files: a job of any size keeps to a small share
// of it, and a file that cannot take its folder's lock, or beside an unreadable file, fails
// with its reason rather than being named unlocked or on a guess.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/FileSystemError.h"
#include "services/CopyService.h"
#include "services/FileScanner.h"
#include "support/ChildProcess.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

bool setSoftOpenFileLimit(rlim_t soft) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    limit.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

CopyService::Report copyAll(const QList<PhotoItem>& items, const QString& out) {
    const CopyService service;
    const auto plans = service.planNow(items, out, std::nullopt, false, std::nullopt);
    return service.copy(plans, out, {}, {}).result();
}

// Copies every photo on a card under a low soft limit on open files (arguments: the
// limit, the card, the destination); exits 0 when no file failed.
[[maybe_unused]] const bool copyUnderLowLimit =
    test::registerChildWork("copy-under-low-open-file-limit", [](const QStringList& arguments) {
        if (!setSoftOpenFileLimit(arguments.value(0).toULong())) {
            return 2;
        }
        const auto report = copyAll(FileScanner::collect(arguments.value(1)), arguments.value(2));
        for (const auto& failure : report.failures) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(failure.fileName),
                         qPrintable(failure.reason));
        }
        return report.failures.isEmpty() ? 0 : 1;
    });

// Hundreds of shots of a RAW file, its sidecar and a JPEG hold more files open than a low
// soft limit allows, unless the job keeps its batches to a share of the limit.
TEST(OpenFiles, AJobOfManyShotsSucceedsUnderALowLimit) {
    test::TemporaryMount volume(QStringLiteral("CARD"), QStringLiteral("size=32m"));
    SORVELA_REQUIRE_MOUNT(volume);
    const QString card = volume.filePath("DCIM/100NIKON");
    const QString out = volume.filePath("out");
    constexpr int shots = 300;
    for (int shot = 0; shot < shots; ++shot) {
        const QString base = card + QString("/DSC_%1").arg(shot, 4, 10, QChar('0'));
        test::writeFile(base + ".NEF", QByteArray(4096, 'r') + QByteArray::number(shot));
        test::writeFile(base + ".xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
        test::writeFile(base + ".JPG", QByteArray(2048, 'j') + QByteArray::number(shot));
    }
    const pid_t child = test::startChild("copy-under-low-open-file-limit", {"128", card, out});
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::waitForChild(child), 0);
    EXPECT_EQ(QDir(out).entryList({"*.NEF"}, QDir::Files).size(), shots);
    EXPECT_EQ(QDir(out).entryList({"*.xmp"}, QDir::Files).size(), shots);
    EXPECT_EQ(QDir(out).entryList({"*.JPG"}, QDir::Files).size(), shots);
}

// A folder that cannot be opened cannot be locked (here it went away after planning, as
// with a drive pulled out): the file fails with the reason, rather than going on unlocked.
TEST(OpenFiles, AFileWhoseFolderCannotBeLockedFailsWithTheReason) {
    QTemporaryDir root;
    const QString photo = root.filePath("card/IMG_1.CR3");
    const QString out = root.filePath("out");
    test::writeFile(photo, "raw one");
    // Already there: the job only locks the folder to look after the photo's sidecar.
    test::writeFile(out + "/IMG_1.CR3", "raw one");
    const CopyService service;
    const auto plans =
        service.planNow({{photo, 7, std::nullopt}}, out, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(QDir().rename(out, root.filePath("gone")));

    const auto report = service.copy(plans, out, {}, {}).result();
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].reason,
              FileSystemError::fromErrno("Couldn't lock the folder", out, ENOENT).description());
    EXPECT_EQ(report.skipped, 0);
}

// A RAW file beside the destination that cannot be read may be the shot's own (a camera
// that writes two RAW files) or another shot's: the shot fails with the reason rather
// than moving to another base name on a guess.
TEST(OpenFiles, AShotBesideARawFileThatCannotBeReadFailsWithTheReason) {
    QTemporaryDir root;
    const QString photo = root.filePath("card/IMG_1.CR3");
    const QString out = root.filePath("out");
    test::writeFile(photo, "raw one");
    test::writeFile(root.filePath("card/IMG_1.NEF"), "the shot's second raw");
    QDir().mkpath(out);
    // A link to itself: there, but no open reaches a file.
    ASSERT_EQ(::symlink("IMG_1.NEF", (out + "/IMG_1.NEF").toUtf8().constData()), 0);

    const auto report = copyAll({{photo, 7, std::nullopt}}, out);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].fileName, "IMG_1.CR3");
    EXPECT_EQ(report.failures[0].reason,
              FileSystemError::fromErrno("Couldn't read", out + "/IMG_1.NEF", ELOOP).description());
    EXPECT_EQ(report.copied, 0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::System | QDir::Hidden).join(' '),
              "IMG_1.NEF");
}

TEST(OpenFiles, TheLimitIsNamedAsTheAppsNotTheFilesFault) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {EMFILE, "Couldn't read \u201CDSC_0116.JPG\u201D: Sorvela has too many files open."},
        {ENFILE, "Couldn't read \u201CDSC_0116.JPG\u201D: The computer has too many files open."},
        {EIO, "Couldn't read \u201CDSC_0116.JPG\u201D: Input/output error."},
    };
    for (const auto& c : cases) {
        const auto error =
            FileSystemError::fromErrno("Couldn't read", "/media/CARD/DSC_0116.JPG", c.code);
        EXPECT_EQ(error.description().toStdString(), c.text);
    }
}

}  // namespace
}  // namespace sorvela
