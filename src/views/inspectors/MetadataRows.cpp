/*
 * Turns a photo, its EXIF record and the file's full property sections into labelled rows for the
 * Info inspector. photoRows always yields File, Size, Rating, Saved To and Copy rows, and adds
 * Dimensions only when both pixel sides are known. captureRows adds each camera setting only when
 * it has a value. shortened filters the detailed sections before they reach the view. Every
 * function is a pure transform with no shared state.
 */
#include "views/inspectors/MetadataRows.h"

#include "models/FileURL.h"
#include "platform/Texts.h"

namespace sorvela::MetadataRows {

namespace {

void addIfPresent(QList<Row>& rows, const char* label, const std::optional<QString>& value) {
    // Empty text counts as absent, so a tag that is present but blank adds no row.
    if (value && !value->isEmpty()) {
        rows.append(Row{Texts::localized(label), *value});
    }
}

// EXIF orientations 5 to 8 are the ones that turn the image a quarter, swapping its width and
// height.
bool isQuarterTurn(const std::optional<qint64>& orientation) {
    return orientation && *orientation >= 5 && *orientation <= 8;
}

// How MetadataService writes a value of bytes: "<", hex pairs apart by spaces, ">".
bool isBinary(const QString& value) {
    if (value.size() < 2 || value.front() != u'<' || value.back() != u'>') {
        return false;
    }
    const QStringView bytes = QStringView(value).mid(1, value.size() - 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QChar c = bytes[i];
        const bool isHex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        // Index i % 3 == 2 must be a space and every other index a lowercase hex digit, so
        // uppercase hex is not taken as binary.
        if (i % 3 == 2 ? c != u' ' : !isHex) {
            return false;
        }
    }
    // A run of n whole bytes has 3n − 1 characters, so its length is 2 modulo 3. For "<0a 1>" the
    // inner length is 4, so it fails. "<>" counts as binary.
    return bytes.isEmpty() || bytes.size() % 3 == 2;
}

}  // namespace

QList<Row> photoRows(const Photo& photo, const std::optional<ExifInfo>& exif) {
    QList<Row> rows;
    rows.append(Row{Texts::localized("File"), FileURL::fileName(photo.item.url).toString()});
    rows.append(Row{Texts::localized("Size"), Texts::byteCount(photo.item.fileSize)});
    if (exif && exif->pixelWidth && exif->pixelHeight) {
        const bool turned = isQuarterTurn(exif->orientation);
        // For example, 6000 × 4000 stored with orientation 6 reads 4000 × 6000, as the photo
        // appears.
        const qint64 first = turned ? *exif->pixelHeight : *exif->pixelWidth;
        const qint64 second = turned ? *exif->pixelWidth : *exif->pixelHeight;
        rows.append(Row{Texts::localized("Dimensions"),
                        Texts::format(Texts::localized("%lld × %lld"),
                                      {QString::number(first), QString::number(second)})});
    }
    // A star row keeps an empty value, because the view draws the stars from `stars` instead.
    if (photo.rating.rawValue() >= 1) {
        Row stars{Texts::localized("Rating"), {}};
        stars.stars = photo.rating;
        rows.append(stars);
    } else {
        rows.append(Row{Texts::localized("Rating"), Texts::localized("None")});
    }
    if (photo.sidecarURL) {
        rows.append(Row{Texts::localized("Saved To"),
                        FileURL::fileName(*photo.sidecarURL).toString(),
                        Texts::localized("Read by Lightroom Classic and Capture One")});
    } else {
        rows.append(Row{Texts::localized("Saved To"), Texts::localized("This session only"),
                        Texts::localized("Lightroom ignores sidecars for files without a RAW, "
                                         "so this rating isn't written to disk."),
                        true});
    }
    rows.append(Row{Texts::localized("Copy"),
                    photo.isChecked ? Texts::localized("Marked") : Texts::localized("Not marked")});
    return rows;
}

QList<Row> captureRows(const ExifInfo& exif) {
    QList<Row> rows;
    QStringList camera;
    // Make and model are joined by a space, and each is skipped when missing or empty.
    for (const auto& part : {exif.cameraMake, exif.cameraModel}) {
        if (part && !part->isEmpty()) {
            camera << *part;
        }
    }
    if (!camera.isEmpty()) {
        rows.append(Row{Texts::localized("Camera"), camera.join(u' ')});
    }
    addIfPresent(rows, "Lens", exif.lensModel);
    addIfPresent(rows, "Aperture", exif.apertureText());
    addIfPresent(rows, "Shutter", exif.shutterText());
    if (exif.iso) {
        rows.append(Row{Texts::localized("ISO"), QString::number(*exif.iso)});
    }
    addIfPresent(rows, "Focal Length", exif.focalLengthText());
    addIfPresent(rows, "Exposure Bias", exif.exposureBiasText());
    if (exif.captureDate) {
        rows.append(
            Row{Texts::localized("Captured"), Texts::abbreviatedDateTime(*exif.captureDate)});
    }
    return rows;
}

QList<MetadataSection> shortened(const QList<MetadataSection>& sections, qsizetype longestValue) {
    QList<MetadataSection> result;
    for (const MetadataSection& section : sections) {
        MetadataSection kept{section.title, {}};
        for (const MetadataSection::Row& row : section.rows) {
            // Binary values are dropped before the length test, so a long byte dump never survives
            // as a cut string.
            if (isBinary(row.value)) {
                continue;
            }
            QString value = row.value;
            // With the default of 300, a 1000-character value keeps its first 300 characters plus
            // "…".
            if (value.size() > longestValue) {
                value = value.left(longestValue) + QStringLiteral("…");
            }
            kept.rows.append({row.label, value});
        }
        if (!kept.rows.isEmpty()) {
            result.append(kept);
        }
    }
    return result;
}

}  // namespace sorvela::MetadataRows
