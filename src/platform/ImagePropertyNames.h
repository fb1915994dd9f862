#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace sorvela::ImagePropertyNames {

// How the metadata library's tag names map onto the names the metadata views use.

// Exif and GPS tags whose names differ.
const QHash<QString, QString>& exifRenames();
// Tags that are always lists, even with one value.
const QSet<QString>& listTags();
// The image directory's tags that form the TIFF block.
const QSet<QString>& tiffTags();
// Maker-note entries that belong to the auxiliary block, by "Group.Tag".
const QHash<QString, QString>& makerNoteAuxTags();
// IPTC dataset names.
const QHash<QString, QString>& iptcNames();
// IPTC entries that may repeat and are therefore lists.
const QSet<QString>& iptcRepeatable();

}  // namespace sorvela::ImagePropertyNames
