// Which photos can only give a 1024-pixel preview by being decoded in full: HEIF files
// that store no picture that large. JPEG files decode at a reduced scale and RAW files
// have their previews.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

TEST(PreviewCost, OnlyHeifFilesWithoutALargeEnoughStoredPictureCostAFullDecode) {
    QTemporaryDir dir;
    const QString grid = dir.filePath("grid.heic");
    test::writeFile(grid, test::heifGrid(test::hevcTile(256), 5, test::Tiles::ownData, false));
    const QString withPreview = dir.filePath("preview.heic");
    test::writeFile(withPreview, test::heifWithThumbnail(1536, 1024));
    const QString empty = dir.filePath("empty.heic");
    test::writeFile(empty, {});
    QString sony;
    QString iphone;
    QString jpeg;
    QString raw;
    SORVELA_REQUIRE_TESTDATA("heif/sony_a7cii_orient1_top_left.hif", sony);
    SORVELA_REQUIRE_TESTDATA("heif/apple_iphonexr_orient6_gps.heic", iphone);
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/kodak_pixpro_s1_16mp.jpg", jpeg);
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_d30_full.crw", raw);

    const struct {
        QString path;
        int size;
        bool costsFullDecode;
    } cases[] = {
        {grid, 1024, true},          // no thumbnail item at all
        {sony, 1024, true},          // only a small one
        {iphone, 1024, true},        // 320 pixels, as phones store
        {iphone, 256, false},        // that is enough for a small thumbnail
        {withPreview, 1024, false},  // as large as asked for
        {withPreview, 1025, true},  {jpeg, 1024, false},
        {raw, 1024, false},         {empty, 1024, false},  // nothing to decode either way
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ImageDecoder::previewCostsFullDecode(item.path, item.size), item.costsFullDecode)
            << item.path.toStdString() << " at " << item.size;
    }
}

}  // namespace
}  // namespace sorvela
