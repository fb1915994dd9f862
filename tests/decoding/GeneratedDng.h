#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace sorvela::test {

// A small but complete DNG file: linear raw data of one flat grey, and any number of
// JPEG previews in sub-IFDs, the layout Adobe's converter writes. Previews are made
// in another colour than the raw data, so a test sees which of them it got.
struct DngFile {
    QSize rawSize;
    QList<QImage> previews;
    std::optional<int> orientation = {};
    // The white balance the camera shot with, as the raw values of a neutral grey.
    std::array<float, 3> asShotNeutral = {1, 1, 1};

    // Writes the file with libtiff; false when libtiff refuses.
    bool write(const QString& path) const;
};

}  // namespace sorvela::test
