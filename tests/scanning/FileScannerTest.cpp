/*
 * Checks FileScanner, which walks a folder tree and returns its media files as PhotoItems with
 * absolute, clean paths, sizes and creation dates, ordered by date and then by name. Each test
 * builds a temporary tree, and most pass a reader from datesByName, so dates are chosen per file
 * name while sizes stay real. The cases cover which files and folders are skipped, the ordering
 * rules, reading facts by default, names that are not valid UTF-8, roots that cannot be listed and
 * how often the walk checks for cancellation.
 */
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stop_token>

#include "platform/CancellationError.h"
#include "platform/CurrentTask.h"
#include "services/FileScanner.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 17), QTime(hour, minute), Qt::UTC);
}

// Real file facts with the creation date replaced by the one the test chose for that
// file name (none when the test gave none).
FileFactsReader datesByName(QHash<QString, std::optional<QDateTime>> dates) {
    // The hash is captured by value, so the reader outlives the caller's hash. A name missing from
    // it gets an empty date, because value() returns a default-constructed optional.
    return [dates](const QString& path) -> std::optional<FileFacts> {
        std::optional<FileFacts> facts = FileFacts::read(path);
        if (facts) {
            facts->creationDate = dates.value(QFileInfo(path).fileName());
        }
        return facts;
    };
}

// Turns absolute item paths back into paths under root, so expectations can be short relative
// strings.
QStringList relativePaths(const QList<PhotoItem>& items, const QString& root) {
    QStringList paths;
    for (const PhotoItem& item : items) {
        paths.append(QDir(root).relativeFilePath(item.url));
    }
    return paths;
}

TEST(FileScanner, FindsMediaFilesInATreeInDateThenNameOrder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QStringList files = {
        "DCIM/100CANON/IMG_10.JPG", "DCIM/100CANON/IMG_2.JPG", "DCIM/100CANON/IMG_2.CR3",
        "DCIM/100CANON/IMG_2.xmp",  "DCIM/101CANON/A.CR3",     "DCIM/101CANON/Z.CR3",
        "a.Mp4",                    "b.NEF",                   "c.heic",
        "d.tif",                    "e.png",                   "f.xmp",
        "notes",                    ".IMG_1.JPG",              ".thumbnails/IMG_3.JPG",
        "DCIM/.hidden/IMG_4.JPG",   "trip.mov/clip.MOV",       "deep/er/still/g.dng",
    };
    // Each file gets i + 1 bytes, so its size tells its position in the list; the loop after
    // collect checks this against fileSize.
    for (qsizetype i = 0; i < files.size(); ++i) {
        test::writeFile(dir.filePath(files[i]), QByteArray(int(i) + 1, 'x'));
    }
    // Neither link appears in the expected list: link.JPG points at b.NEF and linked-folder at
    // DCIM, and their files show up only once, under their real paths.
    ASSERT_TRUE(QFile::link(dir.filePath("b.NEF"), dir.filePath("link.JPG")));
    ASSERT_TRUE(QFile::link(dir.filePath("DCIM"), dir.filePath("linked-folder")));

    const auto photos = FileScanner::collect(
        root, datesByName({{"Z.CR3", at(9)},
                           {"A.CR3", at(10)},
                           {"IMG_10.JPG", at(11)},
                           {"IMG_2.JPG", at(11)},
                           {"IMG_2.CR3", at(11)},
                           {"a.Mp4", at(12)},
                           {"b.NEF", at(12)},
                           {"c.heic", at(12)},
                           {"clip.MOV", at(8)},
                           {"g.dng", at(13)}}));

    // Traced: the folder trip.mov is walked like any folder, and its clip.MOV at 8:00 leads. Z.CR3
    // (9:00) precedes A.CR3 (10:00). The three 11:00 files fall back to names: IMG_2.CR3,
    // IMG_2.JPG, then IMG_10.JPG. The xmp, tif, png and extensionless files, hidden files and
    // everything under a hidden folder are absent.
    EXPECT_EQ(relativePaths(photos, root),
              QStringList({"trip.mov/clip.MOV", "DCIM/101CANON/Z.CR3", "DCIM/101CANON/A.CR3",
                           "DCIM/100CANON/IMG_2.CR3", "DCIM/100CANON/IMG_2.JPG",
                           "DCIM/100CANON/IMG_10.JPG", "a.Mp4", "b.NEF", "c.heic",
                           "deep/er/still/g.dng"}));
    for (const PhotoItem& photo : photos) {
        const qsizetype index = files.indexOf(QDir(root).relativeFilePath(photo.url));
        // For example, b.NEF is entry 7 of files and was written with 8 bytes, so its fileSize
        // must be 8.
        EXPECT_EQ(photo.fileSize, index + 1) << photo.url.toStdString();
        EXPECT_EQ(photo.url, QDir::cleanPath(photo.url)) << "absolute, clean paths";
    }
}

TEST(FileScanner, OrdersByDateOnlyWhenBothPhotosHaveOne) {
    struct Case {
        const char* name;
        QList<std::pair<QString, std::optional<QDateTime>>> files;
        QStringList expected;
    };
    // The two mixed cases show that a date decides only when both photos have one; otherwise names
    // decide, so a.JPG precedes b.JPG whichever of them is dated. Names equal but for case end in
    // character-code order, uppercase first ('M' before 'm').
    const Case cases[] = {
        {"digits compare by value",
         {{"IMG_10.JPG", at(9)}, {"IMG_2.JPG", at(9)}, {"IMG_1.JPG", at(9)}},
         {"IMG_1.JPG", "IMG_2.JPG", "IMG_10.JPG"}},
        {"an earlier date wins over the name", {{"Z.CR3", at(9)}, {"A.CR3", at(10)}},
         {"Z.CR3", "A.CR3"}},
        {"an undated photo is ordered by name before a dated one",
         {{"b.JPG", at(9)}, {"a.JPG", std::nullopt}},
         {"a.JPG", "b.JPG"}},
        {"a dated photo is ordered by name before an undated one",
         {{"a.JPG", at(9)}, {"b.JPG", std::nullopt}},
         {"a.JPG", "b.JPG"}},
        {"names ignore case",
         {{"b.jpg", std::nullopt}, {"C.JPG", std::nullopt}, {"A.jpg", std::nullopt}},
         {"A.jpg", "b.jpg", "C.JPG"}},
        {"names equal but for case still have a fixed order",
         {{"img_1.jpg", at(9)}, {"IMG_1.JPG", at(9)}, {"Img_1.Jpg", at(9)}},
         {"IMG_1.JPG", "Img_1.Jpg", "img_1.jpg"}},
        {"dates to the millisecond",
         {{"a.JPG", at(9).addMSecs(2)}, {"b.JPG", at(9).addMSecs(1)}},
         {"b.JPG", "a.JPG"}},
    };
    // Each case gets its own folder, so files from different cases never mix.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QHash<QString, std::optional<QDateTime>> dates;
        for (const auto& [name, date] : c.files) {
            test::writeFile(dir.filePath(name), "x");
            dates.insert(name, date);
        }
        const auto photos = FileScanner::collect(dir.path(), datesByName(dates));
        EXPECT_EQ(relativePaths(photos, dir.path()), c.expected) << c.name;
    }
}

TEST(FileScanner, ReadsRealSizesAndDatesByDefault) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath("sub/IMG_0001.JPG"), QByteArray(4321, 'x'));

    // The trailing slash on the root must not leak into the item's path: the url equals
    // dir.filePath, with a single separator.
    const auto photos = FileScanner::collect(dir.path() + "/");

    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].url, dir.filePath("sub/IMG_0001.JPG"));
    EXPECT_EQ(photos[0].fileSize, 4321);
    ASSERT_TRUE(photos[0].creationDate);
    // With the default reader the date comes from the file itself, so a file written moments ago
    // must be dated within a minute of now.
    EXPECT_LE(qAbs(photos[0].creationDate->secsTo(QDateTime::currentDateTimeUtc())), 60);
}

// A name that is not valid UTF-8 (Latin-1, as an old camera or another system writes
// it) has no text that names the file again, so nothing could open, copy or delete it:
// such media files, and those in such a folder, are reported instead of listed.
TEST(FileScanner, ReportsInsteadOfListingMediaFilesWhoseNamesAreNotUtf8) {
    QTemporaryDir dir;
    // Names are built as raw bytes in the file system's encoding, so invalid UTF-8 sequences reach
    // the disk unchanged.
    const QByteArray root = QFile::encodeName(dir.path());
    for (const char* name : {"/IMG_\xE9t\xE9.JPG", "/caf\xE9/IMG_0002.CR3", "/notes_\xE9.txt",
                             "/Caf\xC3\xA9/IMG_0003.JPG"}) {
        // Of the four, the notes file is not media and is neither listed nor reported. The folder
        // whose name is valid UTF-8 has its photo listed normally.
        test::writeNativeFile(root + name, "photo");
    }

    const FileScanner::Result result = FileScanner::scan(dir.path());

    EXPECT_EQ(relativePaths(result.photos, dir.path()),
              QStringList{QString::fromUtf8("Caf\u00E9/IMG_0003.JPG")});
    QStringList unnamable;
    // Reported paths carry U+FFFD where the bad bytes were, so they no longer name the file on
    // disk.
    for (const QString& path : result.unnamable) {
        EXPECT_FALSE(QFile::exists(path)) << "a text that still names the file";
        unnamable.append(QDir(dir.path()).relativeFilePath(path));
    }
    unnamable.sort();
    EXPECT_EQ(unnamable, (QStringList{QString::fromUtf8("IMG_\uFFFDt\uFFFD.JPG"),
                                      QString::fromUtf8("caf\uFFFD/IMG_0002.CR3")}));
    // collect gives the same photos as scan and drops only the report.
    EXPECT_EQ(FileScanner::collect(dir.path()), result.photos);
}

TEST(FileScanner, AFolderThatCannotBeListedGivesNothing) {
    QTemporaryDir dir;
    test::writeFile(dir.filePath("IMG_0001.JPG"), "x");
    // A missing folder and a path that is a regular file both give an empty list, not an error.
    EXPECT_TRUE(FileScanner::collect(dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(FileScanner::collect(dir.filePath("IMG_0001.JPG")).isEmpty());
}

TEST(FileScanner, NoticesCancellationOnlyAtTheCheckInterval) {
    // Every entry counts, folders and other files included; the walk asks whether it is
    // cancelled only at each 256th entry.
    for (const int entries : {FileScanner::cancellationCheckInterval - 1,
                              FileScanner::cancellationCheckInterval}) {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("DCIM"));
        // The DCIM folder is entry 1 and files 1 to entries - 1 are the rest, so the walk sees
        // exactly entries items. Odd numbers get .JPG, so 255 entries hold 127 photos, which is
        // entries / 2.
        for (int i = 1; i < entries; ++i) {
            const char* extension = i % 2 ? ".JPG" : ".txt";
            test::writeFile(dir.filePath(QString("DCIM/IMG_%1%2").arg(i).arg(extension)), "x");
        }
        std::stop_source cancelled;
        cancelled.request_stop();
        // The token is stopped before collect runs, so only whether a check happens decides the
        // outcome.
        CurrentTask::Scope scope(cancelled.get_token());

        if (entries < FileScanner::cancellationCheckInterval) {
            EXPECT_EQ(FileScanner::collect(dir.path()).size(), entries / 2);
        } else {
            EXPECT_THROW(FileScanner::collect(dir.path()), CancellationError);
        }
    }
}

}  // namespace
}  // namespace sorvela
