// An image item is decoded as the one picture it holds, coded to stand on its own: the
// decoder is never handed a second picture, nor one that refers to pictures an item does
// not hold, for which it would make up a whole picture each.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/GeneratedHevc.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

using test::HandCodedPicture;

constexpr int idr = 19;
constexpr int cleanRandomAccess = 21;
constexpr int trailing = 1;

TEST(HeifItemPictures, AnItemDecodesOnlyAsOnePictureCodedToStandOnItsOwn) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QList<HandCodedPicture> pictures;
        bool shown;
    } cases[] = {
        {"ONE-PICTURE.HEIC", {{idr, 0, 0}}, true},
        // The decoder would give the first, having started the second.
        {"TWO-PICTURES.HEIC", {{idr, 0, 0}, {idr, 0, 0}}, false},
        // It would decode the first only to drop it, then give the second.
        {"FIRST-NOT-FOR-OUTPUT.HEIC", {{idr, 0, 0, false}, {idr, 0, 0}}, false},
        // It would make up a picture for each of the fifteen before giving this one.
        {"REFERS-TO-FIFTEEN.HEIC", {{cleanRandomAccess, 16, 15}}, false},
        {"FOLLOWS-ONE.HEIC", {{trailing, 1, 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        test::writeFile(
            path, test::heifPicture(test::handCodedTile({{256, 256}}, c.pictures), {256, 256}));
        const auto image = ImageDecoder::decodeOriginal(path);
        EXPECT_EQ(image.has_value(), c.shown);
        if (image && c.shown) {
            EXPECT_EQ(image->size(), QSize(256, 256));
        }
    }
}

}  // namespace
}  // namespace sorvela
