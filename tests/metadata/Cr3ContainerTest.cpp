#include <QImage>

#include <gtest/gtest.h>

#include "platform/imagesource/Cr3Container.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

bool isTiff(const QByteArray& block) {
    return block.startsWith("II*\0") || block.startsWith(QByteArray("MM\0*", 4));
}

// A real R6 file with its raw track pruned: three metadata blocks, a thumbnail and a
// preview. Reading the metadata alone leaves the images unread.
TEST(Cr3Container, ReadsTheMetadataBlocksAndTheStoredImages) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_r6_gps_pruned.cr3", path);

    const std::optional<Cr3Container> metadata =
        Cr3Container::read(path, Cr3Container::Parts::metadata);
    ASSERT_TRUE(metadata.has_value());
    for (const QByteArray* block :
         {&metadata->exifTiff, &metadata->exifDirectory, &metadata->gpsDirectory}) {
        EXPECT_TRUE(isTiff(*block)) << block->left(8).toHex().toStdString();
    }
    EXPECT_TRUE(metadata->exifTiff.contains("Canon"));
    EXPECT_TRUE(metadata->jpegs.isEmpty());

    const std::optional<Cr3Container> everything = Cr3Container::read(path);
    ASSERT_TRUE(everything.has_value());
    EXPECT_EQ(everything->exifTiff, metadata->exifTiff);
    EXPECT_EQ(everything->gpsDirectory, metadata->gpsDirectory);
    QList<QSize> sizes;
    for (const QByteArray& jpeg : everything->jpegs) {
        sizes << QImage::fromData(jpeg, "JPEG").size();
    }
    EXPECT_EQ(sizes, (QList<QSize>{{160, 120}, {1620, 1080}}));
}

}  // namespace
}  // namespace sorvela
