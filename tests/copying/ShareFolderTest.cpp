/*
 * Tests that the share folder's clean-up removes only stale folders named as job folders, never
 * follows links or works in a folder the user does not own privately, and that the share folder
 * and its job folders stay private. The helpers set a path's modification time, read file facts
 * with the birth time dropped so that age comes from the modification time alone, and read a
 * path's permission bits for comparison with 0700.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "services/ShareService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Eight, four, four, four and twelve hex digits with hyphens: 36 characters, the length a job
// folder's name has in the test below.
QString uuidName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void setModified(const QString& path, const QDateTime& when) {
    // Access and modification times are both set, in whole seconds; AT_SYMLINK_NOFOLLOW sets a
    // link's own times rather than its target's, which the link in the first test needs.
    const struct timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A file system that reports no birth time: the modification time stands in.
std::optional<FileFacts> withoutBirthTime(const QString& path) {
    auto facts = FileFacts::read(path);
    // A failed read passes through as nullopt.
    if (facts) {
        facts->creationDate.reset();
    }
    return facts;
}

mode_t modeOf(const QString& path) {
    struct stat facts {};
    ::lstat(path.toUtf8().constData(), &facts);
    // Masking with 07777 drops the file type bits, so a private folder compares equal to 0700.
    return facts.st_mode & 07777;
}

TEST(ShareFolder, PurgesOnlyOldJobFoldersItMade) {
    QTemporaryDir dir;
    const QString root = dir.filePath("Sorvela-Share");
    FileOperations::ensurePrivateFolder(root);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Old folders are removed and young ones kept, so the purge's age limit lies between these 25
    // and 23 hours.
    const QDateTime old = now.addSecs(-25 * 3600);
    const QDateTime young = now.addSecs(-23 * 3600);

    struct Entry {
        QString name;
        bool folder;
        QDateTime modified;
        bool removed;
    };
    // Only the first two, folders named as UUIDs in either letter case and old enough, may go; a
    // young UUID folder, an old folder with another name and old files, even one named as a UUID,
    // must stay.
    const QList<Entry> entries{
        {uuidName(), true, old, true},
        {uuidName().toLower(), true, old, true},
        {uuidName(), true, young, false},
        {"holiday", true, old, false},
        {"notes.txt", false, old, false},
        {uuidName(), false, old, false},
    };
    for (const Entry& entry : entries) {
        const QString path = root + "/" + entry.name;
        if (entry.folder) {
            // Contents go in before the time is set, since writing into a folder changes its
            // modification time; the file and subfolder make the removal recurse.
            test::writeFile(path + "/IMG_1.jpg", "copy");
            QDir().mkpath(path + "/inner");
        } else {
            test::writeFile(path, "file");
        }
        setModified(path, entry.modified);
    }
    // A link named like a job folder, leading out of the share folder, is never followed.
    const QString outside = dir.filePath("outside");
    test::writeFile(outside + "/precious.CR3", "original");
    setModified(outside, old);
    const QString link = root + "/" + uuidName();
    ASSERT_TRUE(QFile::link(outside, link));
    setModified(link, old);

    ShareService::purgeOldExports(root, now, withoutBirthTime);

    for (const Entry& entry : entries) {
        EXPECT_EQ(QFileInfo::exists(root + "/" + entry.name), !entry.removed)
            << entry.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::readFile(outside + "/precious.CR3"), "original");
}

TEST(ShareFolder, NeverPurgesThroughAFolderItDoesNotOwnOutright) {
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString real = dir.filePath("real");
    const QString job = real + "/" + uuidName();
    test::writeFile(job + "/IMG_1.jpg", "copy");
    setModified(job, now.addSecs(-48 * 3600));
    ::chmod(real.toUtf8().constData(), 0700);

    const QString link = dir.filePath("Sorvela-Share");
    ASSERT_TRUE(QFile::link(real, link));
    ShareService::purgeOldExports(link, now, withoutBirthTime);
    EXPECT_TRUE(QFileInfo::exists(job));

    ::chmod(real.toUtf8().constData(), 0777);
    ShareService::purgeOldExports(real, now, withoutBirthTime);
    EXPECT_TRUE(QFileInfo::exists(job));

    ::chmod(real.toUtf8().constData(), 0700);
    ShareService::purgeOldExports(real, now, withoutBirthTime);
    EXPECT_FALSE(QFileInfo::exists(job));
}

TEST(ShareFolder, IsPrivateToTheUser) {
    // Job folders sit directly under the export root with 36-character names, each call giving a
    // new one.
    const QString job = ShareService::makeJobFolder();
    EXPECT_TRUE(ShareService::exportRoot().endsWith("/Sorvela-Share"));
    EXPECT_EQ(QFileInfo(job).dir().path(), ShareService::exportRoot());
    EXPECT_EQ(QFileInfo(job).fileName().size(), 36);
    const QString another = ShareService::makeJobFolder();
    EXPECT_NE(another, job);
    FileOperations::removeItem(another);
    for (const QString& folder : {job, ShareService::exportRoot()}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    }
    FileOperations::removeItem(job);

    QTemporaryDir dir;
    const QString open = dir.filePath("open");
    QDir().mkpath(open);
    ::chmod(open.toUtf8().constData(), 0777);
    // An existing folder open to all is tightened to 0700 rather than refused.
    FileOperations::ensurePrivateFolder(open);
    EXPECT_EQ(modeOf(open), 0700u);

    const QString planted = dir.filePath("planted");
    ASSERT_TRUE(QFile::link(open, planted));
    EXPECT_THROW(FileOperations::ensurePrivateFolder(planted), FileSystemError);

    // Only root can hand a folder to another owner (65534 here); a folder the user does not own
    // throws.
    if (test::isRoot()) {
        const QString foreign = dir.filePath("foreign");
        QDir().mkpath(foreign);
        ASSERT_EQ(::chown(foreign.toUtf8().constData(), 65534, 65534), 0);
        EXPECT_THROW(FileOperations::ensurePrivateFolder(foreign), FileSystemError);
    }
}

}  // namespace
}  // namespace sorvela
