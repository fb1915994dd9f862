#include <gtest/gtest.h>

#include "decoding/GeneratedDng.h"
#include "decoding/GeneratedImages.h"
#include "platform/imagesource/ImageSource.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace sorvela {
namespace {

QImage decodedRawData(const QString& path) {
    const auto source = ImageSource::open(path);
    EXPECT_TRUE(source) << path.toStdString();
    const auto image =
        source ? source->thumbnail(ThumbnailSource::decodedImage, std::nullopt) : std::nullopt;
    EXPECT_TRUE(image) << path.toStdString();
    return image.value_or(QImage());
}

// Degrees between two hues, the short way round.
double hueDistance(const QColor& a, const QColor& b) {
    const double distance = std::abs(a.hsvHueF() - b.hsvHueF()) * 360;
    return std::min(distance, 360 - distance);
}

// The EOS D30 records no balance when it balanced automatically. Its photo of a lighter
// on a wooden table is warm in the camera's own JPEG; a grey-world guess turned the
// decoded raw data grey and cool, so the photo changed colour between tile and loupe.
TEST(RawWhiteBalance, AFileWithoutItsBalanceKeepsTheWarmthOfItsPreview) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_d30_full.crw", path);
    const auto source = ImageSource::open(path);
    ASSERT_TRUE(source);
    const auto preview = source->thumbnail(ThumbnailSource::storedOnly, std::nullopt);
    ASSERT_TRUE(preview);
    const QColor camera = test::meanColor(*preview);
    const QColor decoded = test::meanColor(decodedRawData(path));

    EXPECT_LT(hueDistance(decoded, camera), 10)
        << "hue " << decoded.hsvHue() << ", the camera's " << camera.hsvHue();
    EXPECT_GT(decoded.hsvSaturationF(), camera.hsvSaturationF() / 2)
        << "saturation " << decoded.hsvSaturationF() << ", the camera's "
        << camera.hsvSaturationF();
}

// A balance the file records is the one used: here it doubles the red of the flat grey
// raw data, which daylight's would leave about grey.
TEST(RawWhiteBalance, TheBalanceTheCameraRecordedIsKept) {
    QTemporaryDir folder;
    const QString path = folder.filePath("balanced.dng");
    test::DngFile dng;
    dng.rawSize = {64, 48};
    dng.asShotNeutral = {0.5f, 1, 1};
    ASSERT_TRUE(dng.write(path));
    const QColor decoded = test::meanColor(decodedRawData(path));
    EXPECT_GT(decoded.red(), std::max(decoded.green(), decoded.blue()) + 80)
        << decoded.name().toStdString();
}

}  // namespace
}  // namespace sorvela
