#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "models/ExifInfo.h"
#include "models/MetadataSection.h"
#include "models/PhotoItem.h"
#include "models/Rating.h"

namespace sorvela {

// The rows of the Info inspector, worked out from a photo and what is known about it.
namespace MetadataRows {

// One labelled row. `stars` draws the rating in place of the value; `isSecondary` shows
// the value dimmed; `help` is its tooltip.
struct Row {
    QString label;
    QString value;
    QString help = {};
    bool isSecondary = false;
    std::optional<Rating> stars = std::nullopt;
    bool operator==(const Row&) const = default;
};

struct Photo {
    PhotoItem item;
    bool isChecked = false;
    Rating rating = {};
    // The sidecar the rating is written to; none when it lives for this session only.
    std::optional<QString> sidecarURL = std::nullopt;
};

// "Photo": file, size, dimensions (as displayed: height first for a quarter turn),
// rating, where the rating is saved, and the mark.
QList<Row> photoRows(const Photo& photo, const std::optional<ExifInfo>& exif);
// "Capture": the camera settings the EXIF record has, each only when it has a text.
QList<Row> captureRows(const ExifInfo& exif);

// The sections of every property the file carries, ready to show: binary and undefined
// values (written as "<0a 1b ...>") are left out, and values longer than
// `longestValue` characters are cut with "…", so a maker note of megabytes costs
// nothing to lay out. Sections left without rows are dropped.
QList<MetadataSection> shortened(const QList<MetadataSection>& sections,
                                 qsizetype longestValue = 300);

}  // namespace MetadataRows
}  // namespace sorvela
