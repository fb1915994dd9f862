/*
 * Tests how share copies are chosen and made: one copy per shot with a unique lowercase .jpg name,
 * made as small JPEGs without GPS, rating or thumbnail, and failing or cancelling as a whole call.
 * The fixture points TMPDIR at a folder of its own for each test and restores it, with the
 * long-edge setting, afterwards. Checks on the copies read their tags back through exiftool, and
 * tests skip when it or the test data is missing.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "services/CopyService.h"
#include "services/ShareService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// result() rethrows what the future stored; a share error gives its own description, any other
// error goes through describeError, and success gives an empty string.
QString describe(QFuture<QList<QString>> future) {
    try {
        future.result();
    } catch (const ShareService::ShareError& error) {
        return error.description();
    } catch (...) {
        return describeError(std::current_exception());
    }
    return {};
}

TEST(ShareService, NamesOneCopyPerShot) {
    struct Case {
        QStringList paths;
        QStringList sources;  // the file each copy is made from
        QStringList names;
    };
    // A shot's RAW or video is the source over its JPEG, and sources come out in order of their
    // shots' first listing. A name clash in another folder, letter case aside, takes the next free
    // suffix: in the fifth case /a keeps IMG_1-2, so /c skips it to IMG_1-3. No items give no
    // jobs.
    const Case cases[] = {
        {{"/c/IMG_1.CR3", "/c/IMG_1.JPG"}, {"/c/IMG_1.CR3"}, {"IMG_1.jpg"}},
        {{"/c/IMG_1.JPG", "/c/IMG_2.JPG", "/c/IMG_1.CR3"}, {"/c/IMG_1.CR3", "/c/IMG_2.JPG"}, {"IMG_1.jpg", "IMG_2.jpg"}},
        {{"/a/IMG_1.JPG", "/b/IMG_1.JPG"}, {"/a/IMG_1.JPG", "/b/IMG_1.JPG"}, {"IMG_1.jpg", "IMG_1-2.jpg"}},
        {{"/a/img_1.JPG", "/b/IMG_1.JPG"}, {"/a/img_1.JPG", "/b/IMG_1.JPG"}, {"img_1.jpg", "IMG_1-2.jpg"}},
        {{"/a/IMG_1-2.JPG", "/b/IMG_1.JPG", "/c/IMG_1.JPG"}, {"/a/IMG_1-2.JPG", "/b/IMG_1.JPG", "/c/IMG_1.JPG"}, {"IMG_1-2.jpg", "IMG_1.jpg", "IMG_1-3.jpg"}},
        {{"/c/CLIP.MOV", "/c/CLIP.JPG"}, {"/c/CLIP.MOV"}, {"CLIP.jpg"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        QList<PhotoItem> items;
        for (const QString& path : c.paths) {
            items.append({path, 1, std::nullopt});
        }
        const auto jobs = ShareService::uniqueJobs(items);
        QStringList sources;
        QStringList names;
        for (const auto& job : jobs) {
            sources.append(job.item.url);
            names.append(job.fileName);
        }
        EXPECT_EQ(sources, c.sources) << c.paths.join(", ").toStdString();
        EXPECT_EQ(names, c.names) << c.paths.join(", ").toStdString();
    }
}

// Share copies go to a share folder of this test's own: the test programs run side by side,
// and one must never see, or clear away, the job folders of another.
class ShareCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is saved so TearDown can put it back for whatever runs next in this
        // process.
        savedTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp_.path().toUtf8());
    }
    void TearDown() override {
        // The long-edge setting is removed so a value set by one test never shapes another's
        // copies.
        UserDefaults::standard().remove("shareLongEdge");
        qputenv("TMPDIR", savedTemp_);
    }

private:
    QTemporaryDir temp_;
    QByteArray savedTemp_;
};

TEST_F(ShareCopiesTest, MakesSmallJPEGsWithoutLocationOrRating) {
    QString raw;
    QString jpeg;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_6d_lossy.dng", raw);
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/panasonic_lx3_gps.jpg", jpeg);
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the copies back";
    }
    // One shot of a RAW and a JPEG file, read in place through links named as a camera
    // would name them.
    QTemporaryDir card;
    // IMG_7.JPG and IMG_7.DNG form one shot; P100.JPG is the same picture under another base name,
    // and so a second shot.
    ASSERT_TRUE(QFile::link(jpeg, card.filePath("IMG_7.JPG")));
    ASSERT_TRUE(QFile::link(raw, card.filePath("IMG_7.DNG")));
    ASSERT_TRUE(QFile::link(jpeg, card.filePath("P100.JPG")));
    const QList<PhotoItem> items{{card.filePath("IMG_7.JPG"), 1, std::nullopt},
                                 {card.filePath("IMG_7.DNG"), 1, std::nullopt},
                                 {card.filePath("P100.JPG"), 1, std::nullopt}};
    UserDefaults::standard().setValue("shareLongEdge", 512);

    const auto paths = ShareService::makeJPEGs(items, std::nullopt).result();
    // Two copies for three items: IMG_7's comes from its DNG, which the Canon make read back below
    // confirms.
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), "IMG_7.jpg");
    EXPECT_EQ(QFileInfo(paths[1]).fileName(), "P100.jpg");
    EXPECT_EQ(QFileInfo(paths[0]).dir().path(), QFileInfo(paths[1]).dir().path());
    EXPECT_EQ(QFileInfo(QFileInfo(paths[0]).dir().path()).dir().path(), ShareService::exportRoot());

    const auto fromRaw = test::exiftoolTags(paths[0]);
    EXPECT_EQ(fromRaw.value("IFD0:Make").toString(), "Canon");
    const auto fromJpeg = test::exiftoolTags(paths[1]);
    EXPECT_EQ(std::max(fromJpeg.value("File:ImageWidth").toInt(), fromJpeg.value("File:ImageHeight").toInt()), 512);
    // The Exif width follows the resized pixels, and orientation comes out as 1.
    EXPECT_EQ(fromJpeg.value("ExifIFD:ExifImageWidth").toInt(), fromJpeg.value("File:ImageWidth").toInt());
    EXPECT_EQ(fromJpeg.value("IFD0:Orientation").toInt(), 1);
    EXPECT_FALSE(fromJpeg.contains("GPS:GPSLatitude"));
    EXPECT_FALSE(fromJpeg.contains("XMP-xmp:Rating"));
    EXPECT_FALSE(fromJpeg.contains("IFD1:ThumbnailImage"));

    // With the setting removed, the same picture comes out with a long edge of 2048.
    UserDefaults::standard().remove("shareLongEdge");
    const auto full = ShareService::makeJPEGs({items[2]}, std::nullopt).result();
    ASSERT_EQ(full.size(), 1);
    const auto large = test::exiftoolTags(full[0]);
    EXPECT_EQ(std::max(large.value("File:ImageWidth").toInt(), large.value("File:ImageHeight").toInt()), 2048);
}

TEST_F(ShareCopiesTest, AnUnreadableItemFailsTheWholeCall) {
    QTemporaryDir card;
    test::writeFile(card.filePath("CLIP.MOV"), "not a picture");
    auto future = ShareService::makeJPEGs({{card.filePath("CLIP.MOV"), 13, std::nullopt}}, std::nullopt);
    EXPECT_EQ(describe(future), "Couldn't read CLIP.MOV.");

    // An empty list gives an empty result rather than an error.
    const auto empty = ShareService::makeJPEGs({}, std::nullopt).result();
    EXPECT_TRUE(empty.isEmpty());

    // A stop requested before the call is reported as "Cancelled", not as the read failure the
    // item would otherwise give.
    std::stop_source stop;
    stop.request_stop();
    const auto cancelled =
        ShareService::makeJPEGs({{card.filePath("CLIP.MOV"), 13, std::nullopt}}, std::nullopt, stop.get_token());
    EXPECT_EQ(describe(cancelled), "Cancelled");
}

}  // namespace
}  // namespace sorvela
