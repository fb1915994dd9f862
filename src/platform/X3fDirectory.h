#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace sorvela {

// What a Sigma X3F file says about itself, read from its own directory: the header's
// image size and rotation, the camera's property list (camera, exposure, capture time,
// as name and value texts such as "CAMMODEL" = "SIGMA DP2") and the largest JPEG
// preview it stores. Neither exiv2 nor LibRaw reads these files. Every offset is
// checked against the file, and only the directory, the property list and the chosen
// preview are read.
struct X3fDirectory {
    int width = 0;
    int height = 0;
    std::optional<int> orientation;  // EXIF code of the header's rotation
    QHash<QString, QString> properties;
    QByteArray previewJpeg;  // empty when the file stores none or it was not asked for

    // None when the file is not an X3F file or its directory cannot be read. The
    // preview is read only when `withPreview` is true.
    static std::optional<X3fDirectory> read(const QString& path, bool withPreview);
};

}  // namespace sorvela
