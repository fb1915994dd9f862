/*
 * Checks the static texts the delete sheet builds from a list of photos: the title, the confirm
 * button's label and a summary of file kinds.
 */
#include <gtest/gtest.h>

#include "views/sheets/DeleteSheet.h"

namespace sorvela {
namespace {

PhotoItem photo(const QString& url) {
    return {url, 1, std::nullopt};
}

TEST(DeleteSheetTexts, TitlesButtonsAndKinds) {
    const QList<PhotoItem> one = {photo("/c/IMG_1.JPG")};
    const QList<PhotoItem> three = {photo("/c/a.JPG"), photo("/c/b.JPG"), photo("/c/c.JPG")};
    // A single photo is named in the title; more photos, or none, are counted, so an empty list
    // reads "Move 0 files".
    EXPECT_EQ(DeleteSheet::title(one, false), "Move “IMG_1.JPG” to the Trash?");
    EXPECT_EQ(DeleteSheet::title(one, true), "Permanently delete “IMG_1.JPG”?");
    EXPECT_EQ(DeleteSheet::title(three, false), "Move 3 files to the Trash?");
    EXPECT_EQ(DeleteSheet::title(three, true), "Permanently delete 3 files?");
    EXPECT_EQ(DeleteSheet::title({}, false), "Move 0 files to the Trash?");

    // A single file's button leaves out the count.
    EXPECT_EQ(DeleteSheet::buttonTitle(1, false), "Move to Trash");
    EXPECT_EQ(DeleteSheet::buttonTitle(1, true), "Delete");
    EXPECT_EQ(DeleteSheet::buttonTitle(2, false), "Move 2 Files to Trash");
    EXPECT_EQ(DeleteSheet::buttonTitle(2, true), "Delete 2 Files");

    // Extensions are upper-cased and RAW extensions collapse to one RAW kind. The kinds are sorted
    // and joined with slashes, and JPEG and JPG stay separate.
    EXPECT_EQ(DeleteSheet::kinds({photo("/c/a.CR2"), photo("/c/a.jpg")}), "JPG/RAW");
    EXPECT_EQ(DeleteSheet::kinds({photo("/c/a.CR2"), photo("/c/a.NEF")}), "RAW");
    EXPECT_EQ(DeleteSheet::kinds({photo("/c/a.heic"), photo("/c/a.JPG"), photo("/c/a.jpeg")}),
              "HEIC/JPEG/JPG");
}

}  // namespace
}  // namespace sorvela
