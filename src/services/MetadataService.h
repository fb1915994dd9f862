#pragma once

#include "models/ExifInfo.h"
#include "models/MetadataSection.h"
#include "platform/Locked.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <stop_token>

namespace sorvela {

// Reads what a photo file says about itself: the short camera summary, kept in a
// process-wide cache because every grid cell asks for it, and the full property list
// grouped into sections for the inspector, read anew each time. Never decodes pixels.
class MetadataService {
public:
    static MetadataService& shared();

    // The summary of the photo at `url`: from the cache, else read on the task pool and
    // cached when the file gave one. Videos and files of no known kind give none without
    // being opened. Two callers of an uncached file both read it; the later store wins.
    QFuture<std::optional<ExifInfo>> exif(const QString& url, std::stop_token token = {});
    // The cached summary; never reads the file.
    std::optional<ExifInfo> cachedExif(const QString& url) const;
    // Empties the cache (when no source is selected).
    void removeAll();

    // The file's properties as sections: "Image" first for the general entries, then
    // Exif, TIFF, ExifAux, GPS, IPTC, then any other block. Read on the task pool; empty
    // when the file gives no properties.
    static QFuture<QList<MetadataSection>> detailedMetadata(const QString& url,
                                                            std::stop_token token = {});

    // The building blocks, synchronous; public so that they can be checked on their own.
    static std::optional<ExifInfo> readExif(const QString& url);
    static ExifInfo exifFromProperties(const QVariantMap& properties);
    static QList<MetadataSection> sections(const QVariantMap& properties);
    // "2024:05:17 14:03:22" as that local time; none without six numbers.
    static std::optional<QDateTime> parseExifDate(const QString& text);
    static QString describe(const QVariant& value);
    static QString humanize(const QString& name);
    static int sectionOrder(const QString& title);

private:
    MetadataService() = default;

    Locked<QHash<QString, ExifInfo>> cache_;
};

}  // namespace sorvela
