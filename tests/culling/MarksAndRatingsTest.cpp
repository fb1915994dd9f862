/*
 * Tests how the library view model keeps ratings and marks. The fixture writes the named files
 * into a "card" folder, opens it in a jobs model and waits for the scan. RAW shots get their
 * ratings written to an .xmp sidecar with the same base name, and files without RAW keep ratings
 * in memory only. A sidecar that is not valid XMP is left as it is, and a save error is reported.
 * The tests also cover range marking from the focus, and how action targets and marked bytes count
 * marks that a filter hides.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "models/FileURL.h"
#include "support/LibraryJobs.h"

namespace sorvela {
namespace {

using test::stars;

using test::LibraryJobsFixture;

class MarksAndRatingsTest : public LibraryJobsFixture {
protected:
    // Each file holds 100 bytes plus the length of its name, so "A.CR3" is 105 bytes; checkedBytes
    // can then be checked against known sizes.
    LibraryViewModel& openFolderWith(const QStringList& files) {
        const QString source = folder("card");
        for (const QString& file : files) {
            test::writeFile(source + "/" + file, QByteArray(100 + file.size(), 'x'));
        }
        LibraryViewModel& model = makeJobsModel();
        openAndWait(model, source);
        return model;
    }
    QString photoPath(const QString& name) const { return path("card/" + name); }
};

TEST_F(MarksAndRatingsTest, QuickRatingsOfRawShotsReachTheirSidecarsInCallOrder) {
    LibraryViewModel& model = openFolderWith({"A.CR3", "B.NEF", "C.JPG"});
    QStringList ratingsSeen;
    // Records A's rating each time ratingsChanged fires, so the expected list also shows how many
    // times it fired and in what order.
    QObject::connect(&model, &LibraryViewModel::ratingsChanged, [&] {
        ratingsSeen.append(QString::number(model.rating(photoPath("A.CR3")).rawValue()));
    });

    model.setRating(stars(3), photoPath("A.CR3"));
    model.setRating(stars(5), photoPath("B.NEF"));
    model.setRating(stars(1), photoPath("A.CR3"));
    ASSERT_TRUE(test::waitForSidecarWrites(model));

    EXPECT_EQ(test::exiftoolRating(photoPath("A.xmp")), "1") << "the last of the two writes won";
    EXPECT_EQ(test::exiftoolRating(photoPath("B.xmp")), "5");
    // Three emissions, one for each call: the second is for B, so A still reads 3 before the last
    // call sets it to 1.
    EXPECT_EQ(ratingsSeen, QStringList({"3", "3", "1"}));
    EXPECT_EQ(model.ratingSaveError(), std::nullopt);

    // A shot without a RAW file keeps its rating in memory only.
    model.setRating(stars(4), photoPath("C.JPG"));
    EXPECT_EQ(model.rating(photoPath("C.JPG")), stars(4));
    EXPECT_FALSE(QFile::exists(photoPath("C.xmp")));
    // A queued write cannot end before the event loop runs again.
    EXPECT_TRUE(model.pendingSidecarWrites().isFinished()) << "no write queued";
    // The storage kind follows whether the shot has a RAW file: C.JPG has none, A.CR3 does.
    EXPECT_FALSE(model.ratingStorage(photoPath("C.JPG")).isSidecar());
    EXPECT_TRUE(model.ratingStorage(photoPath("A.CR3")).isSidecar());
}

TEST_F(MarksAndRatingsTest, ASidecarThatIsNotXmpStaysUntouchedAndTheSameRatingRetries) {
    const QByteArray notXmp = "camera notes, not XML\n";
    test::writeFile(path("card/D.xmp"), notXmp);
    LibraryViewModel& model = openFolderWith({"D.CR3"});

    // The valid-looking sidecar name already exists with non-XMP bytes, so the write must fail and
    // leave it byte for byte.
    model.setRating(stars(2), photoPath("D.CR3"));
    ASSERT_TRUE(test::waitForSidecarWrites(model));
    EXPECT_EQ(model.ratingSaveError(),
              "Couldn't save the rating for D.CR3: D.xmp exists but isn't valid XMP, so it was "
              "left untouched.");
    EXPECT_EQ(test::readFile(photoPath("D.xmp")), notXmp);
    EXPECT_EQ(model.rating(photoPath("D.CR3")), stars(2)) << "kept in memory";

    // The user repairs the file and gives the same rating again: that is a retry.
    ASSERT_TRUE(QFile::remove(photoPath("D.xmp")));
    // The error is cleared first, so the retry's outcome is seen on its own; the rating in memory
    // is unchanged, yet the failed save makes it worth writing again.
    model.setRatingSaveError(std::nullopt);
    model.setRating(stars(2), photoPath("D.CR3"));
    ASSERT_TRUE(test::waitForSidecarWrites(model));
    EXPECT_EQ(test::exiftoolRating(photoPath("D.xmp")), "2");
    EXPECT_EQ(model.ratingSaveError(), std::nullopt);

    // Once written, the same rating again is nothing to do.
    model.setRating(stars(2), photoPath("D.CR3"));
    EXPECT_TRUE(model.pendingSidecarWrites().isFinished()) << "no write queued";
}

TEST_F(MarksAndRatingsTest, MarkRangeMarksFromTheFocusBackwardsAndMovesTheFocus) {
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        files.append(QStringLiteral("IMG_%1.JPG").arg(i));
    }
    LibraryViewModel& model = openFolderWith(files);
    model.setSortOrder(LibraryViewModel::SortOrder::name);
    const QList<PhotoItem> visible = model.visibleItems();
    ASSERT_EQ(visible.size(), 10);
    // Photo 5 is already marked and photo 7 has the focus; marking up to 3 must keep 5 and add
    // every photo from 3 through 7.
    model.setCheckedIDs({visible[5].url});
    model.setFocusedID(visible[7].url);

    model.markRange(visible[3].url);

    EXPECT_EQ(model.checkedIDs(), QSet<QString>({visible[3].url, visible[4].url, visible[5].url,
                                                 visible[6].url, visible[7].url}));
    EXPECT_EQ(model.focusedID(), visible[3].url);

    // A path that is not among the visible items leaves the marks and the focus as they were.
    model.markRange(path("card/elsewhere.JPG"));
    EXPECT_EQ(model.focusedID(), visible[3].url) << "a photo not shown changes nothing";
}

TEST_F(MarksAndRatingsTest, ActionTargetsAndMarkedBytesCountMarksAFilterHides) {
    LibraryViewModel& model = openFolderWith({"A.CR3", "B.JPG", "C.JPG"});
    model.setSortOrder(LibraryViewModel::SortOrder::name);
    const QList<PhotoItem> items = model.items();
    auto item = [&](const QString& name) {
        return *std::find_if(items.begin(), items.end(),
                             [&](const PhotoItem& p) { return p.url.endsWith("/" + name); });
    };
    // With one mark on the photo acted on, only that photo is the target.
    model.toggleChecked(item("A.CR3").url);
    EXPECT_EQ(test::urls(model.actionTargets(item("A.CR3"))), QStringList{item("A.CR3").url})
        << "the only mark is acted on alone";
    model.toggleChecked(item("C.JPG").url);
    // Turning off the JPG extension hides B and C and leaves only A.CR3 visible, while C stays
    // marked.
    model.toggleExtension("JPG");
    ASSERT_EQ(model.visibleItems().size(), 1);

    QStringList expected;
    for (const PhotoItem& photo : items) {
        if (!photo.url.endsWith("B.JPG")) {
            expected.append(photo.url);
        }
    }
    // A marked photo acts on all marks, hidden C included, in the order of items(); unmarked B
    // acts only on itself.
    EXPECT_EQ(test::urls(model.actionTargets(item("A.CR3"))), expected) << "scan order";
    EXPECT_EQ(test::urls(model.actionTargets(item("B.JPG"))), QStringList{item("B.JPG").url});
    // Both marked files are 105 bytes (100 plus a 5-character name), so this is 210.
    EXPECT_EQ(model.checkedBytes(), item("A.CR3").fileSize + item("C.JPG").fileSize);

    // A hidden photo can still be unmarked by toggling it.
    model.toggleChecked(item("C.JPG").url);
    EXPECT_EQ(model.checkedIDs(), QSet<QString>{item("A.CR3").url});
}

}  // namespace
}  // namespace sorvela
