/*
 * Checks the rows the inspector builds for one photo. The file section's dimensions follow the
 * EXIF orientation, and its save row depends on whether the photo has a sidecar. The capture
 * section is built only from the EXIF fields that are known. Detailed metadata sections are
 * shortened by dropping hex blobs and cutting long text. The two helpers read a row list by label,
 * so expectations don't depend on row positions, except where a test indexes the save row
 * directly.
 */
#include <gtest/gtest.h>

#include "platform/Texts.h"
#include "views/inspectors/MetadataRows.h"

namespace sorvela {
namespace {

using MetadataRows::Row;

QStringList labels(const QList<Row>& rows) {
    QStringList result;
    for (const Row& row : rows) {
        result << row.label;
    }
    return result;
}

// Returns the value of the first row with this label, or the marker "(none)" when no row has it,
// so a missing row fails the comparison with a readable value instead of reading out of range.
QString valueOf(const QList<Row>& rows, const QString& label) {
    for (const Row& row : rows) {
        if (row.label == label) {
            return row.value;
        }
    }
    return "(none)";
}

TEST(MetadataRows, PhotoSectionReadsAsThePhotoIsDisplayed) {
    MetadataRows::Photo photo{PhotoItem{"/card/IMG_0100.JPG", 2'500'000, {}}};
    // Orientations 6 and 8 turn the 6000 × 4000 image on its side, so width and height swap; 1, 3
    // and no orientation keep them as stored.
    const struct {
        std::optional<qint64> orientation;
        QString dimensions;
    } cases[] = {{6, "4000 × 6000"},
                 {8, "4000 × 6000"},
                 {1, "6000 × 4000"},
                 {std::nullopt, "6000 × 4000"},
                 {3, "6000 × 4000"}};
    for (const auto& c : cases) {
        const ExifInfo exif{.pixelWidth = 6000, .pixelHeight = 4000, .orientation = c.orientation};
        EXPECT_EQ(valueOf(MetadataRows::photoRows(photo, exif), "Dimensions"), c.dimensions);
    }

    const QList<Row> session = MetadataRows::photoRows(photo, std::nullopt);
    EXPECT_EQ(labels(session), QStringList({"File", "Size", "Rating", "Saved To", "Copy"}))
        << "no dimensions without EXIF";
    EXPECT_EQ(valueOf(session, "File"), "IMG_0100.JPG");
    EXPECT_EQ(valueOf(session, "Size"), Texts::byteCount(2'500'000));
    EXPECT_EQ(valueOf(session, "Rating"), "None");
    // Index 3 is the "Saved To" row: without a sidecar URL the rating lives only in this session,
    // so the row is shown as secondary and carries help text saying why.
    EXPECT_EQ(session[3].value, "This session only");
    EXPECT_TRUE(session[3].isSecondary);
    EXPECT_EQ(session[3].help,
              "Lightroom ignores sidecars for files without a RAW, so this "
              "rating isn't written to disk.");
    EXPECT_EQ(valueOf(session, "Copy"), "Not marked");

    // Marking the photo, rating it three stars and giving it a sidecar URL change the same rows:
    // the rating row now carries stars, and the save row names the sidecar file and is no longer
    // secondary.
    photo.isChecked = true;
    photo.rating = *Rating::fromRawValue(3);
    photo.sidecarURL = "/card/IMG_0100.xmp";
    const QList<Row> saved = MetadataRows::photoRows(photo, std::nullopt);
    EXPECT_EQ(saved[2].stars, Rating::fromRawValue(3));
    EXPECT_EQ(saved[3].value, "IMG_0100.xmp");
    EXPECT_EQ(saved[3].help, "Read by Lightroom Classic and Capture One");
    EXPECT_FALSE(saved[3].isSecondary);
    EXPECT_EQ(valueOf(saved, "Copy"), "Marked");
}

TEST(MetadataRows, CaptureSectionListsOnlyWhatIsKnown) {
    const ExifInfo full{.cameraMake = "Canon",
                        .cameraModel = "EOS R6",
                        .lensModel = "RF24-105mm",
                        .captureDate = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 22)),
                        .fNumber = 2.8,
                        .exposureTime = 1.0 / 250,
                        .iso = 800,
                        .focalLength = 35,
                        .exposureBias = -0.7};
    const QList<Row> rows = MetadataRows::captureRows(full);
    EXPECT_EQ(labels(rows), QStringList({"Camera", "Lens", "Aperture", "Shutter", "ISO",
                                         "Focal Length", "Exposure Bias", "Captured"}));
    EXPECT_EQ(valueOf(rows, "Camera"), "Canon EOS R6");
    EXPECT_EQ(valueOf(rows, "Aperture"), "ƒ/2.8");
    EXPECT_EQ(valueOf(rows, "Shutter"), "1/250s");
    EXPECT_EQ(valueOf(rows, "ISO"), "800");
    // The capture date is formatted with the default locale, so it is pinned to en_US for this one
    // expectation and put back afterwards, so that later tests see the previous default.
    const QLocale previous;
    QLocale::setDefault(QLocale("en_US"));
    EXPECT_EQ(valueOf(MetadataRows::captureRows(full), "Captured"), "May 17, 2024 at 2:03:22 PM");
    QLocale::setDefault(previous);

    // An exposure time of 0 yields no Shutter row, and a model without a make becomes the whole
    // Camera value; an ExifInfo with nothing set yields no rows at all.
    const QList<Row> sparse =
        MetadataRows::captureRows(ExifInfo{.cameraModel = "X100V", .exposureTime = 0});
    EXPECT_EQ(labels(sparse), QStringList({"Camera"}));
    EXPECT_EQ(valueOf(sparse, "Camera"), "X100V");
    EXPECT_TRUE(MetadataRows::captureRows(ExifInfo{}).isEmpty());
}

TEST(MetadataRows, DetailedValuesSkipBlobsAndCutLongText) {
    // A maker note written as a bracketed hex blob of three million bytes. It and the empty "<>"
    // blob are dropped, while "<not hex>" is kept because its content is not hex.
    const QString makerNote = "<" + QString("0a ").repeated(3'000'000) + "0b>";
    const QList<MetadataSection> sections{
        {"Exif", {{"Maker Note", makerNote}, {"Exposure Time", "0.004"}, {"Empty Blob", "<>"}}},
        {"Maker", {{"Data", "<ff 00>"}}},
        {"IPTC", {{"Caption", QString(5000, 'c')}, {"Keywords", "<not hex>"}}},
    };
    const QList<MetadataSection> shown = MetadataRows::shortened(sections);
    ASSERT_EQ(shown.size(), 2) << "a section of blobs alone goes";
    EXPECT_EQ(shown[0].title, "Exif");
    EXPECT_EQ(shown[0].rows, (QList<MetadataSection::Row>{{"Exposure Time", "0.004"}}));
    // The 5000-character caption is cut to its first 300 characters plus an ellipsis.
    EXPECT_EQ(shown[1].rows[0].value, QString(300, 'c') + "…");
    EXPECT_EQ(shown[1].rows[1].value, "<not hex>");
}

}  // namespace
}  // namespace sorvela
