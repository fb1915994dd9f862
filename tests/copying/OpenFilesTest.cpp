// Copy jobs and the process's limit on open files: a job of any size keeps to a small share
// of it, and a file that cannot take its folder's lock, or beside an unreadable file, fails
// with its reason rather than being named unlocked or on a guess.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include "platform/FileSystemError.h"
#include "services/CopyService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

CopyService::Report copyAll(const QList<PhotoItem>& items, const QString& out) {
    const CopyService service;
    const auto plans = service.planNow(items, out, std::nullopt, false, std::nullopt);
    return service.copy(plans, out, {}, {}).result();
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
