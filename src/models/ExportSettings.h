#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sorvela {

// How marked photos are exported. A plain record: it holds no defaults and checks no
// ranges (the library view model supplies the defaults; the export rendering reads
// out-of-range values safely).
struct ExportSettings {
    enum class Format { jpeg, heif, png };

    Format format = Format::jpeg;
    double quality = 0;
    // 16 bits per channel when a look is rendered into a PNG file.
    bool uses16Bit = false;
    // The longest side in pixels; none means full size.
    std::optional<qint64> longEdge;
    bool keepsLocation = false;
    bool appliesLook = false;

    bool operator==(const ExportSettings&) const = default;

    // The stored JSON object. Decoding fails as a whole when a required key is missing
    // or of the wrong type, or the format is not one of the exact raw values.
    QByteArray toJSON() const;
    static std::optional<ExportSettings> fromJSON(const QByteArray& data);
};

namespace ExportFormats {

// The formats in picker order.
const QList<ExportSettings::Format>& all();
QString rawValue(ExportSettings::Format format);
std::optional<ExportSettings::Format> fromRawValue(const QString& raw);

}  // namespace ExportFormats

}  // namespace sorvela
