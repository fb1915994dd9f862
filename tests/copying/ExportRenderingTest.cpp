/*
 * Tests the export path. Each test plans an export with CopyService::planNow, runs it with copy,
 * and reads the written files back, mostly through exiftool's JSON output, to check pixel size,
 * orientation, metadata, bit depth and colour. The fixture skips every test when exiftool is not
 * on the PATH and gives each test its own temporary output directory. Tags are looked up by name
 * suffix, so a test does not depend on which group a writer put a tag in. Further tests cover
 * renames on name clashes, unreadable sources, a full disk and a file that appears at the
 * destination between planning and copying, and they check that no hidden ".sorvela-*" files are
 * left behind.
 */
#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/ImageEncoder.h"
#include "services/CopyService.h"
#include "support/ColorReadBack.h"
#include "support/FullVolume.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Every tag of `path` as exiftool reads it, keyed "Group:Tag" with numeric values.
QJsonObject readTags(const QString& path) {
    QProcess exiftool;
    // -j prints JSON, -n gives numeric values instead of printed ones, -G1 prefixes each tag with
    // its family-1 group (such as "IFD0" or "XMP-xmp"), and -a keeps duplicate tags.
    exiftool.start("exiftool", {"-j", "-n", "-G1", "-a", path});
    // On a timeout the test records a failure but goes on with an empty object, so every later
    // lookup sees Undefined rather than crashing.
    if (!exiftool.waitForFinished(30'000)) {
        ADD_FAILURE() << "exiftool did not finish";
        return {};
    }
    const auto document = QJsonDocument::fromJson(exiftool.readAllStandardOutput());
    // exiftool prints one array element per file, and only one path is passed, so element 0 holds
    // this file's tags.
    return document.array().at(0).toObject();
}

// The first value whose key ends with ":<tag>", from any group.
QJsonValue tag(const QJsonObject& tags, const QString& name) {
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        // The leading colon keeps "ImageWidth" from matching "ExifIFD:ExifImageWidth", because
        // that key ends with ":ExifImageWidth" and not with ":ImageWidth".
        if (it.key().endsWith(":" + name)) {
            return it.value();
        }
    }
    return QJsonValue::Undefined;
}

// True when any key is in the given group. The metadata test uses it to require that no "IFD1:"
// tags remain.
bool hasGroup(const QJsonObject& tags, const QString& group) {
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().startsWith(group + ":")) {
            return true;
        }
    }
    return false;
}

class ExportRenderingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
            GTEST_SKIP() << "exiftool is needed to read the exports back";
        }
    }

    // Plans and runs an export of one photo; returns the report.
    CopyService::Report exportPhoto(const QString& source, const ExportSettings& settings,
                                    std::optional<Rating> rating = std::nullopt,
                                    std::optional<ExportLook> look = std::nullopt) {
        // The item's size is the source file's size on disk. Its third field is left empty.
        const PhotoItem item{source, QFileInfo(source).size(), std::nullopt};
        const CopyService service;
        // Output goes to the fixture's temporary directory with no card root. The Export value
        // carries the optional look and the settings.
        const auto plans = service.planNow({item}, out_.path(), std::nullopt, false,
                                           CopyService::Export{look, settings});
        QHash<QString, Rating> ratings;
        if (rating) {
            // A rating is keyed by the sidecar URL of the source, not by the source path itself.
            ratings.insert(FileURL::sidecarURL(source), *rating);
        }
        return service.copy(plans, out_.path(), ratings, {}).result();
    }

    // A new directory is made for each test, so files from one test never collide with another's.
    QTemporaryDir out_;
};

// Quality 0.9 and appliesLook true are defaults here. Individual tests overwrite fields after the
// call.
ExportSettings settingsFor(ExportSettings::Format format, std::optional<qint64> longEdge,
                           bool keepsLocation) {
    ExportSettings settings;
    settings.format = format;
    settings.quality = 0.9;
    settings.longEdge = longEdge;
    settings.keepsLocation = keepsLocation;
    settings.appliesLook = true;
    return settings;
}

TEST_F(ExportRenderingTest, WritesUprightImagesWithTheChosenMetadata) {
    struct Case {
        const char* file;
        ExportSettings::Format format;
        std::optional<qint64> longEdge;
        bool keepsLocation;
        std::optional<int> rating;
        const char* make;
    };
    // The -5 long edge, the nullopt rating and the null make each exercise a fallback. A
    // non-positive edge only needs a non-empty image, a missing rating must write no rating, and a
    // null make skips the Make check.
    const Case cases[] = {
        {"jpeg/camera/panasonic_lx3_gps.jpg", ExportSettings::Format::jpeg, 1024, true, 3, "Panasonic"},
        {"jpeg/camera/panasonic_lx3_gps.jpg", ExportSettings::Format::png, 800, false, 0, "Panasonic"},
        {"jpeg/camera/leica_t_16mp_orient8.jpg", ExportSettings::Format::jpeg, 900, false, 5, "LEICA"},
        {"jpeg/camera/gps_thompson_springs.jpg", ExportSettings::Format::jpeg, -5, false, std::nullopt, nullptr},
        {"heif/nikon_d5300_small_gps.heic", ExportSettings::Format::jpeg, std::nullopt, true, 1, "NIKON"},
        {"raw/canon_eos_6d_lossy.dng", ExportSettings::Format::jpeg, 600, false, 2, "Canon"},
        {"raw/canon_eos_r6_pruned.cr3", ExportSettings::Format::jpeg, 800, true, 3, "Canon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString source;
        SORVELA_REQUIRE_TESTDATA(c.file, source);
        const auto before = readTags(source);
        const auto report = exportPhoto(source, settingsFor(c.format, c.longEdge, c.keepsLocation),
                                        c.rating ? Rating::fromRawValue(*c.rating) : std::nullopt);
        // value(0) gives a default entry when the list is empty, so the message can be streamed
        // even when the assertion holds.
        ASSERT_EQ(report.failures.size(), 0)
            << report.failures.value(0).reason.toStdString();
        ASSERT_EQ(report.exported.size(), 1);
        const QString written = report.exported[0];
        // copiedBytes counts the written export, not the source file.
        EXPECT_EQ(report.copiedBytes, QFileInfo(written).size());
        EXPECT_EQ(report.renamed, 0);
        const auto tags = readTags(written);

        const int width = tag(tags, "ImageWidth").toInt();
        const int height = tag(tags, "ImageHeight").toInt();
        // Only a positive long edge is checked exactly. For example, edge 1024 requires max(width,
        // height) == 1024, while -5 and nullopt only require some pixels.
        if (c.longEdge && *c.longEdge >= 1) {
            EXPECT_EQ(std::max(width, height), *c.longEdge);
        } else {
            EXPECT_GT(std::max(width, height), 0);
        }
        const QJsonValue orientation = tag(tags, "Orientation");
        // An upright export has its pixels rotated instead of being flagged, so Orientation is
        // either absent or 1. The Leica case starts from orientation 8.
        EXPECT_TRUE(orientation.isUndefined() || orientation.toInt() == 1);
        // Exif dimension tags are checked only when the source had them, and then they must match
        // the resized pixel size, not the original one.
        if (tag(before, "ExifImageWidth").isDouble()) {
            EXPECT_EQ(tag(tags, "ExifImageWidth").toInt(), width);
            EXPECT_EQ(tag(tags, "ExifImageHeight").toInt(), height);
        }
        if (c.make) {
            EXPECT_TRUE(tag(tags, "Make").toString().startsWith(c.make));
        }
        const bool sourceHasLocation = tag(before, "GPSLatitude").isDouble();
        // Location must appear exactly when it was kept and the source had one. The second
        // Panasonic case drops it, and the Thompson Springs case drops it too.
        EXPECT_EQ(tag(tags, "GPSLatitude").isDouble(), c.keepsLocation && sourceHasLocation);
        if (c.keepsLocation && sourceHasLocation) {
            EXPECT_DOUBLE_EQ(tag(tags, "GPSLatitude").toDouble(),
                             tag(before, "GPSLatitude").toDouble());
        }
        // A rating of 0 is treated like no rating and must write no XMP Rating tag.
        if (c.rating && *c.rating >= 1) {
            EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), *c.rating);
        } else {
            EXPECT_FALSE(tags.contains("XMP-xmp:Rating"));
        }
        // Nothing of the original's structure or previews travels.
        EXPECT_FALSE(hasGroup(tags, "IFD1"));
        EXPECT_TRUE(tag(tags, "ThumbnailImage").isUndefined());
        EXPECT_TRUE(tag(tags, "DNGVersion").isUndefined());
        EXPECT_TRUE(tag(tags, "MakerNoteVersion").isUndefined());
        // Every export must embed a colour profile that carries a description.
        EXPECT_TRUE(tag(tags, "ProfileDescription").isString());
        if (c.format == ExportSettings::Format::png) {
            EXPECT_EQ(tag(tags, "BitDepth").toInt(), 8);
        }
        // After each case, no hidden temporary ".sorvela-*" file may remain in the output
        // directory.
        EXPECT_TRUE(QDir(out_.path()).entryList({".sorvela-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ExportRenderingTest, WritesHEICThatTheHEIFLibraryReads) {
    QString source;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/panasonic_lx3_gps.jpg", source);
    // Without an HEVC encoder the export must fail with a reason that names HEVC, and only then is
    // the rest of the test skipped.
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        const auto report = exportPhoto(source, settingsFor(ExportSettings::Format::heif, 100, true));
        ASSERT_EQ(report.failures.size(), 1);
        EXPECT_TRUE(report.failures[0].reason.contains("HEVC"));
        GTEST_SKIP() << "no HEVC encoder here; the failure names it";
    }
    const auto report = exportPhoto(source, settingsFor(ExportSettings::Format::heif, 100, true), Rating::fromRawValue(4));
    ASSERT_EQ(report.exported.size(), 1) << report.failures.value(0).reason.toStdString();
    EXPECT_TRUE(report.exported[0].endsWith(".heic"));

    heif_context* context = heif_context_alloc();
    // Reading the file with libheif and decoding the primary image shows the file actually
    // decodes, not merely that exiftool can parse it.
    ASSERT_EQ(heif_context_read_from_file(context, report.exported[0].toUtf8().constData(), nullptr).code,
              heif_error_Ok);
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
    EXPECT_EQ(std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)), 100);
    heif_image* image = nullptr;
    EXPECT_EQ(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
              heif_error_Ok);
    // Objects are released in the reverse order they were obtained.
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);

    const auto tags = readTags(report.exported[0]);
    EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 4);
    // The Exif dimensions must agree with the resized pixel width.
    EXPECT_EQ(tag(tags, "ExifImageWidth").toInt(), tag(tags, "ImageWidth").toInt());
    EXPECT_TRUE(tag(tags, "GPSLatitude").isDouble());
    EXPECT_EQ(tag(tags, "Orientation").toInt(), 1);
}

TEST_F(ExportRenderingTest, WritesSixteenBitPNGOnlyForARenderedLook) {
    QString source;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/panasonic_lx3_gps.jpg", source);
    // A preset that only raises Exposure2012 by 1.0, enough to make the look change the image.
    const DevelopPreset brighter(QStringLiteral("brighter.xmp"), QStringLiteral("Brighter"),
                                 std::nullopt, {{QStringLiteral("Exposure2012"), 1.0}});
    struct Case {
        std::optional<DevelopPreset> preset;
        bool uses16Bit;
        bool appliesLook;
        int bitDepth;
    };
    // Only a preset that changes something, uses16Bit and appliesLook together give 16 bits. No
    // preset, any flag off, or the preset at amount 0 all give 8.
    const Case cases[] = {
        {std::nullopt, true, true, 8},
        {brighter, true, true, 16},
        {brighter, false, true, 8},
        {brighter, true, false, 8},
        {brighter.atAmount(0), true, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        ExportSettings settings = settingsFor(ExportSettings::Format::png, 240, false);
        settings.uses16Bit = c.uses16Bit;
        settings.appliesLook = c.appliesLook;
        const auto report =
            exportPhoto(source, settings, std::nullopt, ExportLook(c.preset, {}));
        ASSERT_EQ(report.exported.size(), 1) << report.failures.value(0).reason.toStdString();
        const auto tags = readTags(report.exported[0]);
        EXPECT_EQ(tag(tags, "BitDepth").toInt(), c.bitDepth);
        EXPECT_EQ(std::max(tag(tags, "ImageWidth").toInt(), tag(tags, "ImageHeight").toInt()), 240);
    }
}

// Every photo the app shows a picture for exports in every format, whatever its file
// carries (profiles that one writer takes and another refuses among them).
// One format a test, so that each runs on its own: together they decode every photo of the
// test data four times.
struct EveryPhotoCase {
    const char* name;
    ExportSettings::Format format;
    bool uses16Bit;
    bool appliesALook;
};

// GoogleTest prints a parameter through this overload, so failure messages show only the case
// name.
void PrintTo(const EveryPhotoCase& c, std::ostream* out) { *out << c.name; }

class EveryPhotoExport : public ExportRenderingTest,
                         public ::testing::WithParamInterface<EveryPhotoCase> {};

TEST_P(EveryPhotoExport, ExportsEveryPhotoTheAppShows) {
    const EveryPhotoCase& c = GetParam();
    QString root;
    // An empty relative path yields the root of the test data tree.
    SORVELA_REQUIRE_TESTDATA("", root);
    if (c.format == ExportSettings::Format::heif &&
        !ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "this libheif has no HEVC encoder";
    }
    QList<PhotoItem> photos;
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Collects every file MediaKinds recognises, except videos.
        if (const auto kind = MediaKinds::ofPath(path); kind && *kind != MediaKind::video) {
            photos.append({path, QFileInfo(path).size(), std::nullopt});
        }
    }

    const DevelopPreset brighter(QStringLiteral("brighter.xmp"), QStringLiteral("Brighter"),
                                 std::nullopt, {{QStringLiteral("Exposure2012"), 0.5}});
    std::optional<ExportLook> look;
    if (c.appliesALook) {
        look = ExportLook(brighter, {});
    }
    // Small exports: what a file carries is written whatever the size.
    ExportSettings settings = settingsFor(c.format, 160, true);
    settings.uses16Bit = c.uses16Bit;
    const CopyService service;
    const auto plans = service.planNow(photos, out_.path(), std::nullopt, false,
                                       CopyService::Export{look, settings});
    // Planning must not drop any photo; only copying may fail.
    ASSERT_EQ(plans.size(), photos.size());
    const auto report = service.copy(plans, out_.path(), {}, {}).result();
    // Only the photos the app shows no picture for (stripped and cut RAW files) may fail,
    // and only because they can't be read; a file the format's writer refuses is a fault.
    qsizetype unreadable = 0;
    for (const auto& failure : report.failures) {
        // Only the exact reason "Couldn't read <fileName>." counts as unreadable. For IMG_0666.JPG
        // that is "Couldn't read IMG_0666.JPG.". Any other reason fails the test.
        if (failure.reason == "Couldn't read " + failure.fileName + ".") {
            ++unreadable;
        } else {
            ADD_FAILURE() << failure.fileName.toStdString() << ": "
                          << failure.reason.toStdString();
        }
    }
    EXPECT_EQ(report.exported.size(), photos.size() - unreadable);
    // The floor of 40 keeps an empty or nearly empty test data tree from passing.
    EXPECT_GE(report.exported.size(), 40);
}

// The name lambda gives test names such as
// InEveryFormat/EveryPhotoExport.ExportsEveryPhotoTheAppShows/PNG16WithALook.
INSTANTIATE_TEST_SUITE_P(
    InEveryFormat, EveryPhotoExport,
    ::testing::Values(EveryPhotoCase{"JPEG", ExportSettings::Format::jpeg, false, false},
                      EveryPhotoCase{"HEIF", ExportSettings::Format::heif, false, false},
                      EveryPhotoCase{"PNG", ExportSettings::Format::png, false, false},
                      EveryPhotoCase{"PNG16WithALook", ExportSettings::Format::png, true, true}),
    [](const ::testing::TestParamInfo<EveryPhotoCase>& info) { return info.param.name; });

// A PNG shows the colours of the JPEG export of the same photo, also where libpng refuses
// the photo's profile: HP's sRGB profile with a fault libpng knows, and a Display P3
// profile followed by stray bytes.
TEST_F(ExportRenderingTest, PNGColoursMatchTheJPEGExport) {
    struct Case {
        const char* file;
        bool statesSRgb;
        std::optional<QColorSpace::NamedColorSpace> profileSpace;
    };
    // statesSRgb means the PNG must carry an sRGB chunk. profileSpace means it must carry an ICC
    // profile that parses to that named space. A case with neither must carry no ICC profile at
    // all.
    const Case cases[] = {
        {"jpeg/camera/canon_eos5dmk3_22mp.jpg", true, std::nullopt},
        {"jpeg/camera/kodak_pixpro_s1_16mp.jpg", true, std::nullopt},
        {"jpeg/camera/vivo_x90proplus_12mp_gps.jpg", false, QColorSpace::DisplayP3},
        {"jpeg/camera/panasonic_lx3_gps.jpg", false, QColorSpace::SRgb},
    };
    // JPEG's loss at full quality; a photo stated in the wrong space differs far more.
    constexpr double tolerance = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString source;
        SORVELA_REQUIRE_TESTDATA(c.file, source);
        ExportSettings settings = settingsFor(ExportSettings::Format::jpeg, 256, false);
        // Full quality keeps the JPEG's own loss within the tolerance used below.
        settings.quality = 1.0;
        const auto jpeg = exportPhoto(source, settings);
        // Only the format changes between the two exports, so any colour difference comes from how
        // the PNG states its colour.
        settings.format = ExportSettings::Format::png;
        const auto png = exportPhoto(source, settings);
        ASSERT_EQ(jpeg.exported.size(), 1) << jpeg.failures.value(0).reason.toStdString();
        ASSERT_EQ(png.exported.size(), 1) << png.failures.value(0).reason.toStdString();

        const test::PngColorChunks chunks = test::pngColorChunks(png.exported[0]);
        EXPECT_EQ(chunks.sRGB, c.statesSRgb);
        if (c.profileSpace) {
            // 128 bytes is the size of an ICC profile header, so anything shorter cannot be a
            // profile.
            ASSERT_GE(chunks.icc.size(), 128);
            // An ICC profile starts with its own size as a big-endian 32-bit number. Equality with
            // the chunk length shows that stray bytes after the profile were not written.
            EXPECT_EQ(qFromBigEndian<quint32>(chunks.icc.constData()), quint32(chunks.icc.size()));
            EXPECT_EQ(QColorSpace::fromIccProfile(chunks.icc), QColorSpace(*c.profileSpace));
        } else {
            EXPECT_TRUE(chunks.icc.isEmpty());
        }
        const QImage shown = test::readAsSRgb(jpeg.exported[0]);
        EXPECT_LT(test::colorDifference(test::readAsSRgb(png.exported[0]), shown), tolerance);
        // For the Display P3 case, a second read with the flag set must differ by more than twice
        // the tolerance. This shows the embedded profile is what makes the colours match.
        if (c.profileSpace == QColorSpace::DisplayP3) {
            EXPECT_GT(test::colorDifference(test::readAsSRgb(png.exported[0], true), shown),
                      2 * tolerance);
        }
    }
}

TEST_F(ExportRenderingTest, ListsExportsInPlanOrderAndCountsRenames) {
    QString large;
    QString small;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/panasonic_lx3_gps.jpg", large);
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/gps_thompson_springs.jpg", small);
    QTemporaryDir card;
    // Links with uppercase names on a temporary card stand in for camera files, without copying
    // the test data.
    ASSERT_TRUE(QFile::link(large, card.filePath("A.JPG")));
    ASSERT_TRUE(QFile::link(small, card.filePath("B.JPG")));
    // An existing B.jpg in the output forces the second export to be renamed to B-1.jpg. The
    // uppercase ".JPG" also becomes ".jpg".
    test::writeFile(out_.filePath("B.jpg"), "an earlier export");
    const QList<PhotoItem> items{{card.filePath("A.JPG"), QFileInfo(large).size(), std::nullopt},
                                 {card.filePath("B.JPG"), QFileInfo(small).size(), std::nullopt}};
    const CopyService service;
    // Here the card directory is passed as the third argument to planNow.
    const auto plans = service.planNow(items, out_.path(), card.path(), false,
                                       CopyService::Export{std::nullopt, settingsFor(ExportSettings::Format::jpeg, std::nullopt, false)});
    const auto report = service.copy(plans, out_.path(), {}, {}).result();
    // Exports are listed in plan order, with the renamed path in place of the planned one.
    EXPECT_EQ(report.exported, QList<QString>({out_.filePath("A.jpg"), out_.filePath("B-1.jpg")}));
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(report.renamed, 1);
    EXPECT_EQ(report.copiedBytes,
              QFileInfo(out_.filePath("A.jpg")).size() + QFileInfo(out_.filePath("B-1.jpg")).size());
    // The rename must leave the earlier file byte for byte as it was.
    EXPECT_EQ(test::readFile(out_.filePath("B.jpg")), "an earlier export");
}

TEST_F(ExportRenderingTest, AnUnreadableSourceLeavesNothingBehind) {
    const QString source = out_.filePath("card/IMG_0666.JPG");
    // The file begins with JPEG marker bytes followed by text, so it looks like a JPEG by its
    // start but cannot be decoded.
    test::writeFile(source, QByteArray("\xFF\xD8\xFF\xE0 not really a photo", 24));
    // A file of the user's that happens to carry a ".partial" name must survive the failed export.
    test::writeFile(out_.filePath("IMG_0666.jpg.partial"), "the user's own file");
    const auto report = exportPhoto(source, settingsFor(ExportSettings::Format::jpeg, std::nullopt, true));
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].fileName, "IMG_0666.JPG");
    EXPECT_EQ(report.failures[0].reason, "Couldn't read IMG_0666.JPG.");
    EXPECT_TRUE(report.exported.isEmpty());
    EXPECT_EQ(report.copied, 0);
    // A failed read must leave no output file at the planned name.
    EXPECT_FALSE(QFileInfo::exists(out_.filePath("IMG_0666.jpg")));
    EXPECT_EQ(test::readFile(out_.filePath("IMG_0666.jpg.partial")), "the user's own file");
}

// The disk fills up while the job runs: the failure says why, and leaves nothing behind.
TEST_F(ExportRenderingTest, AFullDiskIsGivenAsTheReason) {
    // FullVolume mounts a small tmpfs, which needs root.
    if (!test::isRoot()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    QTemporaryDir card;
    // Varied pixels give the JPEG real content to encode.
    QImage photo(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, (x * y) & 0xFF));
        }
    }
    ASSERT_TRUE(photo.save(card.filePath("IMG_0042.JPG"), "JPEG", 95));
    const PhotoItem item{card.filePath("IMG_0042.JPG"), QFileInfo(card.filePath("IMG_0042.JPG")).size(),
                         std::nullopt};
    test::FullVolume volume(out_.filePath("volume"));
    ASSERT_TRUE(volume.isMounted());
    const CopyService service;
    // Planning happens before the volume is filled, so the failure can only come from writing.
    const auto plans = service.planNow({item}, volume.path(), std::nullopt, false,
                                       CopyService::Export{std::nullopt, settingsFor(ExportSettings::Format::jpeg, std::nullopt, false)});
    // Filling the volume between planning and copying simulates a disk that fills up while the job
    // runs.
    volume.fillToTheBrim();
    const auto report = service.copy(plans, volume.path(), {}, {}).result();
    ASSERT_EQ(report.failures.size(), 1);
    // The reason must name the format, the source file and the system's error text.
    EXPECT_EQ(report.failures[0].reason,
              "Couldn't create a JPEG for IMG_0042.JPG: No space left on device.");
    // A failed write must leave no file on the volume, neither the export nor a temporary.
    EXPECT_TRUE(volume.entries().isEmpty());
}

TEST_F(ExportRenderingTest, AFileThatAppearsAtTheNameIsNeverReplaced) {
    QString source;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/gps_thompson_springs.jpg", source);
    const PhotoItem item{source, QFileInfo(source).size(), std::nullopt};
    const CopyService service;
    const auto plans = service.planNow({item}, out_.path(), std::nullopt, false,
                                       CopyService::Export{std::nullopt, settingsFor(ExportSettings::Format::jpeg, 200, false)});
    // A file appears at the planned destination after planning and before copying.
    test::writeFile(plans[0].destination, "someone else's file");
    const auto report = service.copy(plans, out_.path(), {}, {}).result();
    ASSERT_EQ(report.failures.size(), 1);
    // The export must fail rather than overwrite that file or pick another name.
    EXPECT_EQ(test::readFile(plans[0].destination), "someone else's file");
    EXPECT_TRUE(QDir(out_.path()).entryList({".sorvela-*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(report.exported.isEmpty());
}

}  // namespace
}  // namespace sorvela
