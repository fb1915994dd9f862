/*
 * Checks the thumbnail cache that follows the freedesktop.org layout. Thumbnails are named by the
 * MD5 of the file URI in one folder per size. They are written as private PNGs carrying the Thumb
 * keys, and are served back only while they match the photo's current size and modification time.
 * CacheFixture gives each test its own temporary folder holding one photo and a cache root, and
 * records the photo's FileStamp right after writing it. Foreign, damaged or unusual cache files
 * are expected to be refused.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "platform/FreedesktopThumbnailCache.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// lstat reports a link's own mode rather than its target's. Masking with 07777 keeps the
// permission and special bits and drops the file type.
int modeOf(const QString& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &facts), 0) << path.toStdString();
    return int(facts.st_mode & 07777);
}

// Each pixel is derived from its coordinates, so a scaled, shifted or cropped read-back changes
// the sampled pixel.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

// A photo file and a cache under the test's own folder.
struct CacheFixture {
    // folder is declared before cache, so it is built first and can supply the cache root here.
    // Reordering the members would break this. The photo name contains a space so that URI
    // escaping is exercised.
    CacheFixture() : cache(folder.filePath("cache/thumbnails")) {
        photo = folder.filePath("photos/IMG 0001.JPG");
        test::writeFile(photo, QByteArray(1000, 'x'));
        stamp = *FileStamp::of(photo);
    }
    QTemporaryDir folder;
    FreedesktopThumbnailCache cache;
    QString photo;
    FileStamp stamp;
};

TEST(FreedesktopThumbnailCache, NamesThumbnailsByTheMd5OfTheFileUri) {
    // 256 maps to "large", 512 to "x-large" and 1024 to "xx-large". A size outside these, such as
    // 128, gives an empty path. The URI percent-encodes the space, the UTF-8 bytes of a non-ASCII
    // letter, and "#".
    FreedesktopThumbnailCache cache("/home/jens/.cache/thumbnails");
    EXPECT_EQ(FreedesktopThumbnailCache::uriOf("/home/jens/photos/me.png"),
              "file:///home/jens/photos/me.png");
    EXPECT_EQ(cache.fileOf("/home/jens/photos/me.png", 256),
              "/home/jens/.cache/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_TRUE(cache.fileOf("/home/jens/photos/me.png", 512).contains("/x-large/"));
    EXPECT_TRUE(cache.fileOf("/home/jens/photos/me.png", 1024).contains("/xx-large/"));
    EXPECT_TRUE(cache.fileOf("/home/jens/photos/me.png", 128).isEmpty());
    EXPECT_EQ(FreedesktopThumbnailCache::uriOf("/a b/é#.jpg"), "file:///a%20b/%C3%A9%23.jpg");
}

TEST(FreedesktopThumbnailCache, WritesAPrivatePngWithTheStandardKeysAndReadsItBack) {
    CacheFixture f;
    const QImage image = gradient(256, 171);
    // Writing creates every missing folder with mode 0700 and the thumbnail with mode 0600.
    f.cache.write(f.photo, 256, f.stamp, image);

    const QString file = f.cache.fileOf(f.photo, 256);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(modeOf(f.folder.filePath("cache")), 0700);
    EXPECT_EQ(modeOf(f.cache.root()), 0700);
    EXPECT_EQ(modeOf(f.cache.root() + "/large"), 0700);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(QDir(f.cache.root() + "/large").entryList(QDir::Files).size(), 1)
        << "no temporary file is left behind";

    const std::optional<QImage> read = f.cache.read(f.photo, 256, f.stamp);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), image.size());
    // The read image may come back in another pixel format, so it is converted to RGB32 before
    // comparing.
    EXPECT_EQ(read->convertToFormat(QImage::Format_RGB32).pixel(200, 100), image.pixel(200, 100));

    // Read back by a PNG reader no one here wrote.
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty()) {
        GTEST_SKIP() << "ImageMagick's identify is needed to read the keys independently";
    }
    QProcess process;
    process.start(identify, {"-verbose", file});
    ASSERT_TRUE(process.waitForFinished(60'000));
    const QString verbose = QString::fromUtf8(process.readAllStandardOutput());
    // The URI escapes the photo name's space as %20. MTime is in whole seconds, and Size is the
    // fixture's 1000 bytes.
    EXPECT_TRUE(verbose.contains("Thumb::URI: file://" + QString(f.photo).replace(" ", "%20")))
        << verbose.toStdString();
    EXPECT_TRUE(verbose.contains("Thumb::MTime: " + QString::number(f.stamp.modifiedSeconds)));
    EXPECT_TRUE(verbose.contains("Thumb::Size: 1000"));
    EXPECT_TRUE(verbose.contains("Geometry: 256x171"));
}

TEST(FreedesktopThumbnailCache, NeverServesAThumbnailOfAFileThatChangedSince) {
    CacheFixture f;
    f.cache.write(f.photo, 512, f.stamp, gradient(512, 341));
    // Any change to the modification time, in either direction, or to the size makes the thumbnail
    // stale; only an exact match of both is served.
    const struct {
        const char* change;
        FileStamp now;
    } cases[] = {
        {"modified a second later", {f.stamp.size, f.stamp.modifiedSeconds + 1}},
        {"modified earlier", {f.stamp.size, f.stamp.modifiedSeconds - 100}},
        {"one byte longer, same time", {f.stamp.size + 1, f.stamp.modifiedSeconds}},
        {"shorter", {0, f.stamp.modifiedSeconds}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(f.cache.read(f.photo, 512, c.now)) << c.change;
    }
    EXPECT_TRUE(f.cache.read(f.photo, 512, f.stamp));
    // Each size has its own file, and a photo with no written thumbnail has nothing to serve.
    EXPECT_FALSE(f.cache.read(f.photo, 256, f.stamp)) << "another size is another file";
    EXPECT_FALSE(f.cache.read(f.folder.filePath("photos/other.JPG"), 512, f.stamp));
}

TEST(FreedesktopThumbnailCache, IgnoresDamagedForeignAndHostileCacheFiles) {
    CacheFixture f;
    const QString file = f.cache.fileOf(f.photo, 256);
    const QString uri = QString::fromUtf8(FreedesktopThumbnailCache::uriOf(f.photo));
    // Builds PNG bytes carrying the three keys that match the fixture photo, then lets keys
    // overwrite or add keys for one case.
    auto pngOf = [&](QImage image, std::function<void(QImage&)> keys) {
        image.setText("Thumb::URI", uri);
        image.setText("Thumb::MTime", QString::number(f.stamp.modifiedSeconds));
        image.setText("Thumb::Size", QString::number(f.stamp.size));
        keys(image);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        return bytes;
    };
    auto none = [](QImage&) {};
    const QByteArray valid = pngOf(gradient(256, 100), none);
    const struct {
        const char* what;
        std::function<void()> make;
        // A thumbnail wider than its size folder is refused. A smaller one is served only when the
        // Thumb::Image keys say the original is that small. Missing or non-numeric keys are
        // refused, and so are files over maxFileBytes even when their PNG part is valid. A link is
        // refused even when it points at a valid thumbnail. A FIFO must be refused without
        // blocking, or this test would hang.
        bool served;
    } cases[] = {
        {"a valid thumbnail from another program", [&] { test::writeFile(file, valid); }, true},
        {"truncated", [&] { test::writeFile(file, valid.left(valid.size() / 2)); }, false},
        {"not a PNG", [&] { test::writeFile(file, QByteArray(5000, '\x42')); }, false},
        {"empty", [&] { test::writeFile(file, {}); }, false},
        {"larger than the size", [&] { test::writeFile(file, pngOf(gradient(300, 100), none)); },
         false},
        {"smaller than the size with no word of the original",
         [&] { test::writeFile(file, pngOf(gradient(200, 100), none)); }, false},
        {"smaller than the size, the original being that small",
         [&] {
             test::writeFile(file, pngOf(gradient(200, 100), [](QImage& image) {
                                 image.setText("Thumb::Image::Width", "200");
                                 image.setText("Thumb::Image::Height", "100");
                             }));
         },
         true},
        {"another file's URI",
         [&] {
             test::writeFile(file, pngOf(gradient(256, 100), [](QImage& image) {
                                 image.setText("Thumb::URI", "file:///elsewhere.jpg");
                             }));
         },
         false},
        {"no size key",
         [&] {
             test::writeFile(file, pngOf(gradient(256, 100),
                                         [](QImage& image) { image.setText("Thumb::Size", ""); }));
         },
         false},
        {"a modification time that is no number",
         [&] {
             test::writeFile(file, pngOf(gradient(256, 100), [](QImage& image) {
                                 image.setText("Thumb::MTime", "yesterday");
                             }));
         },
         false},
        {"over the size limit",
         [&] {
             test::writeFile(file, valid + QByteArray(FreedesktopThumbnailCache::maxFileBytes, 0));
         },
         false},
        {"a link to a valid thumbnail",
         [&] {
             test::writeFile(f.folder.filePath("elsewhere.png"), valid);
             ASSERT_TRUE(QFile::link(f.folder.filePath("elsewhere.png"), file));
         },
         false},
        {"a pipe no one writes to",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts with no file at the path, since creating the link or the FIFO fails
        // when one exists.
        QFile::remove(file);
        c.make();
        EXPECT_EQ(f.cache.read(f.photo, 256, f.stamp).has_value(), c.served) << c.what;
    }
}

}  // namespace
}  // namespace sorvela
