/*
 * Tests a metadata service that turns image files into a short camera summary (make, model, lens,
 * date, exposure, pixel size, orientation) and into titled sections of labelled rows. Summaries
 * are checked on sample files, on small JPEGs tagged by an exiftool process, and on hand-built
 * property maps. Smaller tests cover Exif date parsing, value and name formatting, the shared
 * instance's cache, reading from many threads at once, and broken or truncated files. Some tests
 * change process-wide state (the TZ variable, the default QLocale, the shared cache) and set it
 * back before they end.
 */
#include <gtest/gtest.h>

#include "services/MetadataService.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace sorvela {
namespace {

// Runs exiftool, a reader and writer no one here wrote, on `file`.
void exiftool(const QStringList& arguments, const QString& file) {
    // "-q -q" silences exiftool's warnings as well as its messages, and "-overwrite_original"
    // rewrites the file in place with no backup copy left beside it. An ASSERT here returns from
    // this helper only, so the calling test goes on after recording the failure.
    QProcess process;
    process.start(QStringLiteral("exiftool"),
                  QStringList{"-q", "-q", "-overwrite_original"} + arguments + QStringList{file});
    // Waits at most 30 seconds; if exiftool fails, its standard error is printed with the failure.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Every photo is 64 by 48 pixels, which is why each expected summary below has those sizes.
// EXPECT_TRUE is used here because gtest's ASSERT macros need a function that returns void.
QString writeJpeg(const QTemporaryDir& dir, const QString& name, const QStringList& tags) {
    const QString path = dir.filePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPEG"));
    // With no tags the file stays as Qt wrote it, so "nothing.jpg" holds no Exif values at all.
    if (!tags.isEmpty()) {
        exiftool(tags, path);
    }
    return path;
}

// Goes through the shared instance's asynchronous exif() rather than the static reader, polling
// for up to 30 seconds; the caching test depends on this path filling the cache.
std::optional<ExifInfo> readNow(const QString& path) {
    QFuture<std::optional<ExifInfo>> future = MetadataService::shared().exif(path);
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 30000));
    return future.result();
}

// Expected dates are in local time, the same as parsed Exif dates, which carry no zone:
// parseExifDate ignores a trailing "+02:00", as shown below.
QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

TEST(MetadataService, ReadsCameraFiles) {
    // In each row, a null make, model or lens and an invalid date mean the field must be absent;
    // orientation 0 (Landscape_0) and an absent orientation are different expectations.
    const struct {
        const char* file;
        const char* make;
        const char* model;
        const char* lens;  // nullptr: absent
        QDateTime date;
        const char* summary;
        qint64 width, height;
        std::optional<qint64> orientation;
    } cases[] = {
        {"jpeg/camera/canon_eos5dmk3_22mp.jpg", "Canon", "Canon EOS 5D Mark III",
         "EF24-70mm f/2.8L USM", local(2016, 1, 12, 15, 33, 28), "ƒ/2.8 · 1/200s · ISO 1000",
         5760, 3840, 1},
        {"jpeg/camera/leica_t_16mp_orient8.jpg", "LEICA CAMERA AG", "LEICA T (Typ 701)", nullptr,
         local(2014, 4, 24, 12, 18, 42), "ƒ/3.5 · 1/50s · ISO 100", 4928, 3264, 8},
        {"jpeg/orientation/Landscape_0.jpg", nullptr, nullptr, nullptr, QDateTime(), "", 1800,
         1200, 0},
        {"heif/apple_iphonexr_orient6_gps.heic", "Apple", "iPhone XR",
         "iPhone XR back camera 4.25mm f/1.8", local(2021, 2, 13, 11, 3, 31),
         "ƒ/1.8 · 1/30s · ISO 500", 4032, 3024, 6},
        // Stored upright in portrait: the container's size, no orientation.
        {"heif/sony_a7cii_orient6_right_top.hif", "SONY", "ILCE-7CM2", "FE 24-50mm F2.8 G",
         local(2026, 4, 6, 15, 12, 57), "ƒ/3.5 · 1/200s · ISO 400", 4672, 7008, std::nullopt},
        {"heif/libheif_example_noexif.heic", nullptr, nullptr, nullptr, QDateTime(), "", 1280, 854,
         std::nullopt},
        {"raw/canon_eos_r6_pruned.cr3", "Canon", "Canon EOS R6", "RF70-200mm F2.8 L IS USM",
         local(2021, 5, 12, 12, 21, 21), "ƒ/25 · 1/4s · ISO 100", 3408, 2272, 1},
        // Read from its metadata boxes: exiv2 refuses this file's layout.
        {"raw/canon_eos_r6_gps_pruned.cr3", "Canon", "Canon EOS R6", "EF100mm f/2.8L Macro IS USM",
         local(2025, 9, 6, 20, 24, 47), "ƒ/2.8 · 1/100s · ISO 25600", 5472, 3648, 1},
        {"raw/nikon_d70_stripped.nef", "NIKON CORPORATION", "NIKON D70", nullptr,
         local(2004, 6, 9, 16, 2, 35), "ƒ/3.5 · 1/20s · ISO 200", 3040, 2014, 1},
        {"raw/canon_eos_6d_lossy.dng", "Canon", "Canon EOS 6D", "EF24-105mm f/4L IS USM",
         local(2019, 6, 6, 7, 29, 51), "ƒ/5.6 · 1/60s · ISO 1000", 1224, 816, 1},
        // A CRW's aperture is an APEX value, its f-number the stop the camera names
        // (11.31 is its f/11); its ISO is in the maker note only.
        {"raw/canon_eos_d30_full.crw", "Canon", "Canon EOS D30", nullptr,
         local(2002, 11, 24, 15, 11, 22), "ƒ/11 · 1/203s · ISO 100", 2160, 1440, 1},
        {"raw/canon_eos_300d_stripped.crw", "Canon", "Canon EOS DIGITAL REBEL", nullptr,
         local(2003, 11, 10, 17, 39, 26), "ƒ/3.5 · 1/64s · ISO 100", 3072, 2048, 1},
        // Between stops on the way through its zoom: the aperture as it is.
        {"raw/canon_powershot_s40_stripped.crw", "Canon", "Canon PowerShot S40", nullptr,
         local(2005, 4, 23, 17, 54, 36), "ƒ/2.9 · 1/15s · ISO 100", 2272, 1704, 1},
        {"raw/canon_eos_350d_stripped.cr2", "Canon", "Canon EOS 350D DIGITAL", nullptr,
         local(2005, 8, 3, 18, 59, 18), "ƒ/8 · 1/15s · ISO 400", 3456, 2304, 1},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const std::optional<ExifInfo> info = MetadataService::readExif(path);
        ASSERT_TRUE(info.has_value()) << c.file;
        // Maps null to nullopt so that an absent field is not compared as an empty string; the
        // property-map test shows an empty model is a value of its own.
        auto text = [](const char* value) {
            return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
        };
        EXPECT_EQ(info->cameraMake, text(c.make)) << c.file;
        EXPECT_EQ(info->cameraModel, text(c.model)) << c.file;
        EXPECT_EQ(info->lensModel, text(c.lens)) << c.file;
        // An invalid QDateTime in the table stands for "no date", so it becomes nullopt before the
        // comparison.
        EXPECT_EQ(info->captureDate,
                  c.date.isValid() ? std::optional<QDateTime>(c.date) : std::nullopt)
            << c.file;
        // Compared as std::string so a mismatch prints the UTF-8 summary, with its ƒ and ·, in
        // readable form.
        EXPECT_EQ(info->summaryLine().toStdString(), c.summary) << c.file;
        EXPECT_EQ(info->pixelWidth, c.width) << c.file;
        EXPECT_EQ(info->pixelHeight, c.height) << c.file;
        EXPECT_EQ(info->orientation, c.orientation) << c.file;
    }
}

// Each case tags a fresh JPEG. The expected ExifInfo is built with designated initialisers, so
// every field left unnamed must come back empty. "#=" makes exiftool write the raw number rather
// than convert a printed value.
TEST(MetadataService, ReadsValuesWrittenByExiftool) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QStringList tags;
        ExifInfo expected;
    } cases[] = {
        {"plain.jpg",
         {"-Make=  Canon \t", "-Model=EOS R5", "-LensModel=RF50mm F1.2 L USM",
          "-XMP-aux:Lens=Ignored Aux Lens", "-DateTimeOriginal=2023:11:02 07:45:10",
          "-FNumber=2.8", "-ExposureTime=1/250", "-ISO=400", "-FocalLength=50",
          "-ExposureCompensation=-0.67", "-Orientation#=6"},
         {.cameraMake = "Canon", .cameraModel = "EOS R5", .lensModel = "RF50mm F1.2 L USM",
          .captureDate = local(2023, 11, 2, 7, 45, 10), .fNumber = 2.8, .exposureTime = 0.004,
          .iso = 400, .focalLength = 50, .exposureBias = -0.67, .pixelWidth = 64,
          .pixelHeight = 48, .orientation = 6}},
        {"iso-list.jpg",
         {"-exif:ISO=200 400", "-XMP-aux:Lens=Aux Only 35mm", "-DateTimeOriginal#=2023:11:02"},
         {.lensModel = "Aux Only 35mm", .iso = 200, .pixelWidth = 64, .pixelHeight = 48}},
        {"dashes.jpg", {"-DateTimeOriginal#=2023-11-02 07:45:10", "-Orientation#=3"},
         {.pixelWidth = 64, .pixelHeight = 48, .orientation = 3}},
        {"zero-date.jpg", {"-DateTimeOriginal#=0000:00:00 00:00:00", "-Orientation#=8"},
         {.pixelWidth = 64, .pixelHeight = 48, .orientation = 8}},
        {"gps.jpg",
         {"-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-GPSLongitude=2.25", "-GPSLongitudeRef=W",
          "-Make=Nikon"},
         {.cameraMake = "Nikon", .pixelWidth = 64, .pixelHeight = 48}},
        {"nothing.jpg", {}, {.pixelWidth = 64, .pixelHeight = 48}},
        // An APEX aperture and no f-number: the stop the camera names.
        {"apex-only.jpg", {"-ApertureValue=11.3137085"},
         {.fNumber = 11, .pixelWidth = 64, .pixelHeight = 48}},
        {"apex-and-f-number.jpg", {"-ApertureValue=11.3137085", "-FNumber=11.3"},
         {.fNumber = 11.3, .pixelWidth = 64, .pixelHeight = 48}},
    };
    // Each case writes its own file name inside the same temporary folder, so cases cannot see
    // each other's tags.
    for (const auto& c : cases) {
        const QString path = writeJpeg(dir, c.name, c.tags);
        const std::optional<ExifInfo> info = MetadataService::readExif(path);
        ASSERT_TRUE(info.has_value()) << c.name;
        EXPECT_EQ(info->cameraMake, c.expected.cameraMake) << c.name;
        EXPECT_EQ(info->cameraModel, c.expected.cameraModel) << c.name;
        EXPECT_EQ(info->lensModel, c.expected.lensModel) << c.name;
        EXPECT_EQ(info->captureDate, c.expected.captureDate) << c.name;
        EXPECT_EQ(info->iso, c.expected.iso) << c.name;
        EXPECT_EQ(info->orientation, c.expected.orientation) << c.name;
        EXPECT_EQ(info->pixelWidth, c.expected.pixelWidth) << c.name;
        EXPECT_EQ(info->pixelHeight, c.expected.pixelHeight) << c.name;
        // Floating fields are checked for presence first, with ASSERT so a missing value stops the
        // test before it is dereferenced, and then within 1e-9; for example 1/250 is compared
        // against 0.004.
        for (const auto& [field, got, want] :
             {std::tuple{"fNumber", info->fNumber, c.expected.fNumber},
              std::tuple{"exposureTime", info->exposureTime, c.expected.exposureTime},
              std::tuple{"focalLength", info->focalLength, c.expected.focalLength},
              std::tuple{"exposureBias", info->exposureBias, c.expected.exposureBias}}) {
            ASSERT_EQ(got.has_value(), want.has_value()) << c.name << " " << field;
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-9) << c.name << " " << field;
            }
        }
    }

}

// The sections must come in the order listed below, and every section's rows must be sorted by
// label. GPSVersion is expected at "2, 3, 0, 0" although no version was passed to exiftool.
TEST(MetadataService, DetailedSectionsComeInTheirOrder) {
    QTemporaryDir dir;
    const QString path = writeJpeg(
        dir, "sections.jpg",
        {"-Make=Nikon", "-ISO=100", "-GPSLatitude=48.5", "-GPSLatitudeRef=N",
         "-XMP-aux:SerialNumber=1234", "-IPTC:Keywords=one", "-IPTC:Keywords=two"});
    QFuture<QList<MetadataSection>> future = MetadataService::detailedMetadata(path);
    ASSERT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 30000));
    const QList<MetadataSection> sections = future.result();
    QStringList titles;
    for (const MetadataSection& section : sections) {
        titles << section.title;
    }
    EXPECT_EQ(titles, QStringList({"Image", "Exif", "TIFF", "ExifAux", "GPS", "IPTC"}));
    // Returns "<missing>" for a row that is not there, so a failure shows which row is absent
    // instead of comparing an empty string.
    const auto row = [&](const QString& title, const QString& label) {
        for (const MetadataSection& section : sections) {
            for (const MetadataSection::Row& r : section.rows) {
                if (section.title == title && r.label == label) {
                    return r.value;
                }
            }
        }
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(row("Image", "Pixel Width"), "64");
    EXPECT_EQ(row("Exif", "ISOSpeed Ratings"), "100");
    EXPECT_EQ(row("GPS", "Latitude"), "48.5");
    EXPECT_EQ(row("GPS", "Latitude Ref"), "N");
    EXPECT_EQ(row("GPS", "GPSVersion"), "2, 3, 0, 0");
    EXPECT_EQ(row("ExifAux", "Serial Number"), "1234");
    EXPECT_EQ(row("IPTC", "Keywords"), "one, two");
    // Sorting uses QString's operator<, which compares code units, so capitals come before
    // lowercase letters.
    for (const MetadataSection& section : sections) {
        QStringList labels;
        for (const MetadataSection::Row& r : section.rows) {
            labels << r.label;
        }
        QStringList sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(labels, sorted) << section.title.toStdString();
    }

    // A file that does not exist gives a finished future with an empty list, not a failure.
    QFuture<QList<MetadataSection>> missing =
        MetadataService::detailedMetadata(dir.filePath("missing.jpg"));
    ASSERT_TRUE(test::waitUntil([&] { return missing.isFinished(); }, 30000));
    EXPECT_TRUE(missing.result().isEmpty());
}

// Make keeps its trailing NUL because fromUtf8 is given 8 bytes, and it must still come out as
// "Canon". A model of only whitespace becomes "", not absent.
TEST(MetadataService, BuildsTheSummaryFromPropertyMaps) {
    const QVariantMap list200_400{{"ISOSpeedRatings", QVariantList{qint64(200), qint64(400)}}};
    const struct {
        const char* name;
        QVariantMap properties;
        ExifInfo expected;
    } cases[] = {
        {"trimmed texts, empty stays empty",
         {{"{TIFF}", QVariantMap{{"Make", QString::fromUtf8("  Canon\0", 8)},
                                 {"Model", QString("\n\t ")}}}},
         {.cameraMake = "Canon", .cameraModel = ""}},
        {"first ISO of a list", {{"{Exif}", list200_400}}, {.iso = 200}},
        {"ISO list with a fraction",
         {{"{Exif}", QVariantMap{{"ISOSpeedRatings", QVariantList{qint64(200), 2.5}}}}}, {}},
        {"ISO list empty", {{"{Exif}", QVariantMap{{"ISOSpeedRatings", QVariantList{}}}}}, {}},
        {"ISO not a list", {{"{Exif}", QVariantMap{{"ISOSpeedRatings", qint64(200)}}}}, {}},
        {"Exif lens wins over aux",
         {{"{Exif}", QVariantMap{{"LensModel", QString("Exif Lens")}}},
          {"{ExifAux}", QVariantMap{{"LensModel", QString("Aux Lens")}}}},
         {.lensModel = "Exif Lens"}},
        {"mistyped Exif lens hides aux",
         {{"{Exif}", QVariantMap{{"LensModel", qint64(5)}}},
          {"{ExifAux}", QVariantMap{{"LensModel", QString("Aux Lens")}}}},
         {}},
        {"aux lens alone",
         {{"{ExifAux}", QVariantMap{{"LensModel", QString(" Aux Lens ")}}}},
         {.lensModel = "Aux Lens"}},
        {"block of the wrong kind", {{"{Exif}", QString("not a map")}}, {}},
        {"whole numbers and integral doubles",
         {{"PixelWidth", 6000.0}, {"PixelHeight", qint64(4000)}, {"Orientation", 6.5},
          {"{Exif}", QVariantMap{{"FNumber", qint64(8)}, {"FocalLength", QString("50")}}}},
         {.fNumber = 8, .pixelWidth = 6000, .pixelHeight = 4000}},
        {"huge and non-finite numbers",
         {{"PixelWidth", 1e300},
          {"PixelHeight", std::nan("")},
          {"Orientation", 9223372036854775808.0},
          {"{Exif}", QVariantMap{{"FNumber", qint64(9007199254740993)},
                                 {"ExposureTime", std::numeric_limits<double>::infinity()}}}},
         {.exposureTime = std::numeric_limits<double>::infinity()}},
    };
    // Compares whole ExifInfo values, so an unexpected extra field fails the case just as a
    // missing one does.
    for (const auto& c : cases) {
        EXPECT_EQ(MetadataService::exifFromProperties(c.properties), c.expected) << c.name;
    }
}

// Only "YYYY:MM:DD HH:MM:SS" is accepted, with any leading or repeated spaces, and anything after
// it is ignored. A date alone, dashes, all zeros, month 13 and an overflowing year all give
// nothing.
TEST(MetadataService, ParsesExifDates) {
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"2024:05:17 14:03:22", local(2024, 5, 17, 14, 3, 22)},
        {"2023:11:02 07:45:10", local(2023, 11, 2, 7, 45, 10)},
        {"  2023:11:02   07:45:10 +02:00 extra", local(2023, 11, 2, 7, 45, 10)},
        {"2023:11:02", QDateTime()},
        {"2023-11-02 07:45:10", QDateTime()},
        {"0000:00:00 00:00:00", QDateTime()},
        {"2023:13:02 07:45:10", QDateTime()},
        {"99999999999999999999:11:02 07:45:10:01", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cases) {
        const std::optional<QDateTime> parsed = MetadataService::parseExifDate(c.text);
        EXPECT_EQ(parsed, c.expected.isValid() ? std::optional(c.expected) : std::nullopt)
            << c.text;
    }
}

// 02:30 on 31 March 2024 never happened in Berlin (clocks went from 02:00 to 03:00), yet
// a camera set to local time writes it; it is still a date, an hour past the change.
TEST(MetadataService, ACaptureTimeTheClocksSkippedStillGivesADate) {
    // The old TZ is saved before it is changed. Restore's destructor runs on every way out,
    // including GTEST_SKIP and a failed ASSERT: it puts the value back, or unsets TZ if it was
    // unset (isNull tells unset apart from empty). It then calls tzset so the C library picks up
    // the change.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    struct Restore {
        QByteArray zone;
        ~Restore() {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            ::tzset();
        }
    } restore{savedZone};
    // Berlin in January is UTC+1, 3600 seconds; any other offset means the zone data could not be
    // loaded.
    if (QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc() != 3600) {
        GTEST_SKIP() << "the Europe/Berlin zone is not installed";
    }
    // 02:30 falls in the skipped hour, so it becomes 03:30 CEST (UTC+2), which is 01:30 UTC.
    const std::optional<QDateTime> skipped = MetadataService::parseExifDate("2024:03:31 02:30:00");
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->toUTC(), QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
    EXPECT_EQ(skipped->time(), QTime(3, 30));
    // Either side of the gap reads as written.
    EXPECT_EQ(MetadataService::parseExifDate("2024:03:31 01:59:59")->time(), QTime(1, 59, 59));
    // 03:00 CEST is 01:00 UTC, the first instant after the gap; 01:59:59 is still CET and stays as
    // written.
    EXPECT_EQ(MetadataService::parseExifDate("2024:03:31 03:00:00")->toUTC().time(), QTime(1, 0));
}

TEST(MetadataService, DescribesAndNamesProperties) {
    const struct {
        QVariant value;
        const char* expected;
    } values[] = {
        {QVariantList{QString(" a "), QString(" b ")}, "a, b"},
        {QVariantList{qint64(2), QVariantList{qint64(3), qint64(1)}}, "2, 3, 1"},
        {QVariantList{}, ""},
        {2.8, "2.8"},
        {1.0 / 3, "0.3333333333333333"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        // The fewest digits that read back the same, where %.16g shows every digit.
        {0.009997, "0.009997"},
        {100000.0, "100000"},
        {1e-5, "1e-05"},
        {1e15, "1000000000000000"},
        {0.1f, "0.1"},
        {true, "1"},
        {qint64(-42), "-42"},
        {QString("\n text \t"), "text"},
    };
    // Under German defaults, locale-aware formatting would print "2,8"; the expectations require
    // the C-style "2.8" whatever the locale. The default is set back to C afterwards.
    QLocale::setDefault(QLocale("de_DE"));
    for (const auto& c : values) {
        EXPECT_EQ(MetadataService::describe(c.value).toStdString(), c.expected);
    }
    QLocale::setDefault(QLocale::c());

    // Expected labels put a space before an uppercase letter that follows a lowercase letter or a
    // digit ("x2Y" gives "x2 Y"), but never between two capitals (as in "DPIWidth"), and this
    // works for accented letters too.
    const struct {
        const char* name;
        const char* words;
    } names[] = {{"PixelWidth", "Pixel Width"},
                 {"DateTimeOriginal", "Date Time Original"},
                 {"ISOSpeedRatings", "ISOSpeed Ratings"},
                 {"FNumber", "FNumber"},
                 {"DPIWidth", "DPIWidth"},
                 {"FocalLenIn35mmFilm", "Focal Len In35mm Film"},
                 {"LatitudeRef", "Latitude Ref"},
                 {"x2Y", "x2 Y"},
                 {"", ""},
                 {"ÉtéÀ", "Été À"}};
    for (const auto& c : names) {
        EXPECT_EQ(MetadataService::humanize(QString::fromUtf8(c.name)).toStdString(), c.words);
    }

    // Plain keys become rows of an "Image" section, braced keys become sections titled without
    // their braces, and an empty map gives no section.
    const QVariantMap properties{
        {"Zebra", qint64(1)},
        {"apple", qint64(2)},
        {"{Exif}", QVariantMap{{"PixelXDimension", qint64(1)}, {"ColorSpace", qint64(1)}}},
        {"{MakerApple}", QVariantMap{{"A", qint64(1)}}},
        {"{Empty}", QVariantMap{}},
        {"{GPS}", QVariantMap{{"Altitude", 10.5}}},
        {"{JFIF}", QVariantMap{{"XDensity", qint64(72)}}},
        {"{TIFF}", QVariantMap{{"Make", QString("Canon")}}},
    };
    const QList<MetadataSection> sections = MetadataService::sections(properties);
    QStringList titles;
    for (const MetadataSection& section : sections) {
        titles << section.title;
    }
    // Rows are sorted by their humanized labels, so "Zebra" comes before "apple" (capitals first)
    // and "Color Space" before "Pixel XDimension".
    EXPECT_EQ(titles, QStringList({"Image", "Exif", "TIFF", "GPS", "JFIF", "MakerApple"}));
    EXPECT_EQ(sections[0].rows, (QList<MetadataSection::Row>{{"Zebra", "1"}, {"apple", "2"}}));
    EXPECT_EQ(sections[1].rows,
              (QList<MetadataSection::Row>{{"Color Space", "1"}, {"Pixel XDimension", "1"}}));
    // No properties give no sections, not an empty Image section.
    EXPECT_TRUE(MetadataService::sections({}).isEmpty());
}

TEST(MetadataService, CachesSummariesButNeverAbsentOnes) {
    QTemporaryDir dir;
    MetadataService& service = MetadataService::shared();
    // Emptied first so that entries left by earlier tests cannot answer cachedExif.
    service.removeAll();
    const QString photo = writeJpeg(dir, "cached.jpg", {"-ISO=800"});
    EXPECT_EQ(service.cachedExif(photo), std::nullopt);
    ASSERT_EQ(readNow(photo)->iso, 800);
    ASSERT_EQ(service.cachedExif(photo)->iso, 800);

    // A cached summary is not refreshed when the file changes.
    exiftool({"-ISO=1600"}, photo);
    // Still 800: the cached entry is returned even though the file now holds 1600, until removeAll
    // drops it.
    EXPECT_EQ(readNow(photo)->iso, 800);
    service.removeAll();
    EXPECT_EQ(service.cachedExif(photo), std::nullopt);
    EXPECT_EQ(readNow(photo)->iso, 1600);

    // A video or a file of no kind is not opened, even when it holds a photo.
    for (const char* name : {"clip.mov", "notes.txt", "noextension"}) {
        // Each copy holds the same JPEG bytes, so only the name can decide that it is not read.
        const QString path = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(photo, path));
        EXPECT_EQ(readNow(path), std::nullopt) << name;
        EXPECT_EQ(service.cachedExif(path), std::nullopt) << name;
    }

    // A missing file gives none and is tried again later.
    const QString later = dir.filePath("later.jpg");
    EXPECT_EQ(readNow(later), std::nullopt);
    EXPECT_EQ(service.cachedExif(later), std::nullopt);
    // Because the missing file was not cached as absent, the copy made afterwards is read and
    // gives 1600.
    ASSERT_TRUE(QFile::copy(photo, later));
    EXPECT_EQ(readNow(later)->iso, 1600);
    // Leaves the shared cache empty for the tests that run after this one.
    service.removeAll();
}

TEST(MetadataService, ReadsManyFilesAtOnce) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("", folder);
    QStringList files;
    for (const char* name :
         {"jpeg/camera/canon_eos5dmk3_22mp.jpg", "heif/apple_iphonexr_orient6_gps.heic",
          "raw/canon_eos_r6_pruned.cr3", "raw/canon_eos_r6_gps_pruned.cr3",
          "raw/nikon_d70_stripped.nef", "raw/canon_eos_d30_full.crw",
          "heif/canon_eos_r5.hif", "raw/fujifilm_s5pro_stripped.raf"}) {
        files << folder + name;
    }
    // Expected results come from one reading on this thread, before any other threads start.
    QHash<QString, std::optional<ExifInfo>> expected;
    for (const QString& file : files) {
        expected.insert(file, MetadataService::readExif(file));
    }
    // Every reader thread reads every file; exiv2 and its XMP toolkit are shared.
    std::vector<std::thread> readers;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (qsizetype i = 0; i < files.size(); ++i) {
                    // Each thread starts at a different index, (i + t) modulo the count (thread 3
                    // starts at file 3 of 8), so different files are being read at the same
                    // moment.
                    const QString& file = files[(i + t) % files.size()];
                    if (MetadataService::readExif(file) != expected.value(file)) {
                        // Atomic, because all eight threads count into it at once.
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(MetadataService, BrokenFilesGiveNothing) {
    QTemporaryDir dir;
    QString truncated;
    SORVELA_REQUIRE_TESTDATA("raw/apple_iphone12pro_proraw_truncated.dng", truncated);
    // A truncated file can still give what it holds before the cut.
    EXPECT_EQ(MetadataService::readExif(truncated)->cameraModel, "iPhone 12 Pro");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.jpg", ""},
        {"text.cr2", "not a raw file at all"},
        {"header-only.jpg", QByteArray("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00\x00MM\x00*", 16)},
        {"garbage.heic", QByteArray(4096, '\x5A')},
        {"oversized-box.cr3", QByteArray("\0\0\0\x18" "ftypcrx \0\0\0\x01" "crx isom"
                                         "\xFF\xFF\xFF\xF0" "moov", 32)},
        {"huge-large-size.cr3", QByteArray("\0\0\0\x18" "ftypcrx \0\0\0\x01" "crx isom"
                                           "\0\0\0\x01" "moov" "\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 40)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        test::writeFile(path, c.bytes);
        const std::optional<ExifInfo> info = MetadataService::readExif(path);
        // Either no summary or one with an empty summary line counts as giving nothing.
        EXPECT_TRUE(!info || info->summaryLine().isEmpty()) << c.name;
    }

    // Real files cut short anywhere must fail cleanly, never read past what is there.
    for (const char* name : {"raw/canon_eos_r6_gps_pruned.cr3", "raw/nikon_d70_stripped.nef",
                             "heif/nikon_d5300_small_gps.heic", "raw/fujifilm_s5pro_stripped.raf"}) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(name, path);
        const QByteArray whole = test::readFile(path);
        // Each file is cut at 16, 300 and 2000 bytes, at a third, and one byte short of its end.
        // The same cut file is overwritten every time, and the result is ignored: each read only
        // has to return.
        for (const qsizetype length : {qsizetype(16), qsizetype(300), qsizetype(2000),
                                       whole.size() / 3, whole.size() - 1}) {
            const QString cut = dir.filePath(QStringLiteral("cut.") + QFileInfo(path).suffix());
            test::writeFile(cut, whole.left(length));
            MetadataService::readExif(cut);  // must simply return
        }
    }
}

}  // namespace
}  // namespace sorvela
