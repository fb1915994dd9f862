/*
 * Checks how the library view model orders and filters scanned photo records. Sorting works on
 * shots: a RAW file and a JPEG of the same name form one shot, which takes the earliest date and
 * the largest size among its files. Ties and undated shots are ordered by file-manager style
 * names. The static sorted function, sortedItems and visibleItems must agree. Filters combine
 * hidden types, marked-only, a rating filter and a search, and each refilter repairs the focus.
 */
#include <QSignalSpy>

#include "LibraryFixture.h"

namespace sorvela {
namespace {

using test::fileNames;
using test::LibraryFixture;
using test::photo;
using Model = LibraryViewModel;

// A UTC time on one fixed day, so dated photos compare by hour and minute alone, whatever the
// machine's time zone.
QDateTime at(int hour, int minute = 0) {
    return QDateTime(QDate(2024, 5, 17), QTime(hour, minute), Qt::UTC);
}

// Decimal megabytes; only the relative sizes matter to the sort.
constexpr qint64 MB = 1'000'000;

// Dereferences the optional from fromRawValue, so it is only called with star counts the tests use
// as valid.
Rating stars(int n) {
    return *Rating::fromRawValue(n);
}

class LibrarySorting : public LibraryFixture {};

TEST_F(LibrarySorting, OrdersShotsByTheirEarliestDateOrLargestFileThenByName) {
    // A RAW file at 10:00 and its JPEG at 10:05 are one shot at 10:00; sizes go by the
    // shot's largest file, so the 5 MB JPEG sorts as 20 MB.
    const QList<PhotoItem> scan{
        photo("/p/IMG_0001.JPG", 5 * MB, at(10, 5)),
        photo("/p/IMG_0003.JPG", 1 * MB),
        photo("/p/IMG_0002.JPG", 6 * MB, at(9)),
        photo("/p/IMG_0001.CR3", 20 * MB, at(10)),
        photo("/p/IMG_0000.JPG", 2 * MB),
        photo("/p/IMG_0004.JPG", 20 * MB, at(10, 2)),
    };
    struct Case {
        Model::SortOrder order;
        bool ascending;
        QStringList expected;
    };
    // Ascending by date: IMG_0002 at 9:00, then the IMG_0001 shot at 10:00 (its CR3 before its
    // JPEG by name), then IMG_0004 at 10:02, then the undated shots by name. By size the IMG_0001
    // shot counts as 20 MB and ties with IMG_0004, so the name breaks the tie.
    const Case cases[] = {
        {Model::SortOrder::captureDate,
         true,
         {"IMG_0002.JPG", "IMG_0001.CR3", "IMG_0001.JPG", "IMG_0004.JPG", "IMG_0000.JPG",
          "IMG_0003.JPG"}},
        // Newest first is the whole list reversed: undated shots first, in reverse name order.
        {Model::SortOrder::captureDate,
         false,
         {"IMG_0003.JPG", "IMG_0000.JPG", "IMG_0004.JPG", "IMG_0001.JPG", "IMG_0001.CR3",
          "IMG_0002.JPG"}},
        {Model::SortOrder::fileSize,
         true,
         {"IMG_0003.JPG", "IMG_0000.JPG", "IMG_0002.JPG", "IMG_0001.CR3", "IMG_0001.JPG",
          "IMG_0004.JPG"}},
        {Model::SortOrder::fileSize,
         false,
         {"IMG_0004.JPG", "IMG_0001.JPG", "IMG_0001.CR3", "IMG_0002.JPG", "IMG_0000.JPG",
          "IMG_0003.JPG"}},
        {Model::SortOrder::name,
         true,
         {"IMG_0000.JPG", "IMG_0001.CR3", "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
          "IMG_0004.JPG"}},
    };
    Model& model = makeModel();
    model.setItems(scan);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.order) << " ascending " << c.ascending);
        // For each case, the static sort, the model's sorted list and its unfiltered visible list
        // must all give the same order.
        EXPECT_EQ(fileNames(Model::sorted(scan, c.order, c.ascending)), c.expected);
        model.setSortOrder(c.order);
        model.setSortsAscending(c.ascending);
        EXPECT_EQ(fileNames(model.sortedItems()), c.expected);
        EXPECT_EQ(fileNames(model.visibleItems()), c.expected);
    }
}

TEST_F(LibrarySorting, NamesSortLikeAFileManagerAndEqualNamesKeepScanOrder) {
    struct Case {
        QList<PhotoItem> scan;
        Model::SortOrder order;
        bool ascending;
        QStringList expected;  // full paths
    };
    // Names compare case-insensitively, with numbers taken by value, so 2 < 3 < 10. Equal file
    // names in different folders keep scan order, and descending reverses the whole list, ties
    // included.
    const Case cases[] = {
        {{photo("/n/IMG_10.JPG"), photo("/n/IMG_2.JPG"), photo("/n/img_3.jpg")},
         Model::SortOrder::name,
         true,
         {"/n/IMG_2.JPG", "/n/img_3.jpg", "/n/IMG_10.JPG"}},
        {{photo("/n/b/IMG_0001.JPG"), photo("/n/a/IMG_0001.JPG")},
         Model::SortOrder::name,
         true,
         {"/n/b/IMG_0001.JPG", "/n/a/IMG_0001.JPG"}},
        {{photo("/n/b/IMG_0001.JPG"), photo("/n/a/IMG_0001.JPG")},
         Model::SortOrder::name,
         false,
         {"/n/a/IMG_0001.JPG", "/n/b/IMG_0001.JPG"}},
        // One dated file dates its whole shot.
        {{photo("/d/B.JPG", 1, at(12)), photo("/d/A.CR3"), photo("/d/A.JPG", 1, at(11)),
          photo("/d/0.JPG")},
         Model::SortOrder::captureDate,
         true,
         {"/d/A.CR3", "/d/A.JPG", "/d/B.JPG", "/d/0.JPG"}},
        // Equal dates go by name.
        {{photo("/e/B.JPG", 1, at(8)), photo("/e/A.JPG", 1, at(8))},
         Model::SortOrder::captureDate,
         true,
         {"/e/A.JPG", "/e/B.JPG"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::urls(Model::sorted(c.scan, c.order, c.ascending)), c.expected);
    }
    EXPECT_TRUE(Model::sorted({}, Model::SortOrder::captureDate, true).isEmpty());
}

TEST_F(LibrarySorting, FiltersByTypeMarksRatingAndTrimmedFoldedSearch) {
    const QList<PhotoItem> scan{photo("/f/DSC_0042.NEF"), photo("/f/DSC_0043.JPG"),
                                photo("/f/CAFE.jpg"),     photo("/f/IMG_0001.JPG"),
                                photo("/f/Crème.heic"),   photo("/f/README")};
    struct Case {
        const char* name;
        QSet<QString> hidden;
        bool onlyChecked;
        std::optional<Model::RatingFilter> rating;
        QString search;
        QStringList expected;  // in name order
    };
    // All six names in name order; the no-extension case expects the first five, which drops
    // README because it sorts last.
    const QStringList everything{"CAFE.jpg",     "Crème.heic",   "DSC_0042.NEF",
                                 "DSC_0043.JPG", "IMG_0001.JPG", "README"};
    // Each case sets all four filters, replacing the previous case's values. The search is trimmed
    // of spaces and tabs and matched without regard to case or accents, so "café" finds CAFE.jpg
    // and "CREME" finds Crème.heic. A trailing line break is not trimmed, so "0042\n" matches
    // nothing. Hidden types are compared upper-cased, so hiding JPG also hides CAFE.jpg.
    const Case cases[] = {
        {"no filter", {}, false, {}, "", everything},
        {"spaces only", {}, false, {}, "  \t ", everything},
        {"trimmed digits", {}, false, {}, " 0042 ", {"DSC_0042.NEF"}},
        {"lower case", {}, false, {}, "dsc", {"DSC_0042.NEF", "DSC_0043.JPG"}},
        {"accent in the query", {}, false, {}, "café", {"CAFE.jpg"}},
        {"accent in the name", {}, false, {}, "CREME", {"Crème.heic"}},
        {"line breaks are kept", {}, false, {}, "0042\n", {}},
        {"hidden type", {"JPG"}, false, {}, "", {"Crème.heic", "DSC_0042.NEF", "README"}},
        {"no extension", {""}, false, {}, "", everything.mid(0, 5)},
        {"marked only", {}, true, {}, "", {"CAFE.jpg", "DSC_0042.NEF"}},
        {"unrated",
         {},
         false,
         Model::RatingFilter::unrated(),
         "",
         {"CAFE.jpg", "Crème.heic", "DSC_0043.JPG", "README"}},
        {"at least 3", {}, false, Model::RatingFilter::atLeast(stars(3)), "", {"DSC_0042.NEF"}},
        {"at least 2 and marked",
         {},
         true,
         Model::RatingFilter::atLeast(stars(2)),
         "",
         {"DSC_0042.NEF"}},
        {"everything hidden", {"JPG", "NEF", "HEIC", ""}, false, {}, "", {}},
    };
    Model& model = makeModel();
    model.setSortOrder(Model::SortOrder::name);
    model.setItems(scan);
    model.setCheckedIDs({"/f/CAFE.jpg", "/f/DSC_0042.NEF"});
    // Ratings are keyed by sidecar path: DSC_0042.NEF has 3 stars and IMG_0001.JPG has 2. So
    // "unrated" drops both of them, "at least 3" keeps only DSC_0042, and adding marked-only also
    // drops the unmarked IMG_0001.
    model.setRatings({{"/f/DSC_0042.xmp", stars(3)}, {"/f/IMG_0001.xmp", stars(2)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setHiddenExtensions(c.hidden);
        model.setShowsOnlyChecked(c.onlyChecked);
        model.setRatingFilter(c.rating);
        model.setSearchText(c.search);
        EXPECT_EQ(fileNames(model.visibleItems()), c.expected);
    }
}

TEST_F(LibrarySorting, WithoutAnActiveFilterTheSortedListIsShownAsIs) {
    Model& model = makeModel();
    model.setItems({photo("/a/B.JPG"), photo("/a/A.JPG")});
    EXPECT_EQ(model.visibleItems(), model.sortedItems());
    // Same data pointer: with no filter active, the visible list shares the sorted list's data
    // instead of being a filtered copy.
    EXPECT_TRUE(model.visibleItems().constData() == model.sortedItems().constData());
}

TEST_F(LibrarySorting, FocusMovesToTheNextVisiblePhotoWhenAFilterHidesIt) {
    Model& model = makeModel();
    model.setSortOrder(Model::SortOrder::name);
    model.setItems({photo("/r/A.CR3"), photo("/r/B.JPG"), photo("/r/C.CR3"), photo("/r/D.JPG")});
    EXPECT_EQ(model.focusedID(), "/r/A.CR3");  // a new list focuses its first photo

    model.setFocusedID("/r/B.JPG");
    model.toggleExtension("JPG");
    EXPECT_EQ(model.hiddenExtensions(), QSet<QString>{"JPG"});
    EXPECT_EQ(model.focusedID(), "/r/C.CR3");  // the next visible one after it
    model.toggleExtension("JPG");
    EXPECT_TRUE(model.hiddenExtensions().isEmpty());

    model.setFocusedID("/r/D.JPG");
    model.toggleExtension("JPG");
    EXPECT_EQ(model.focusedID(), "/r/C.CR3");  // the last one falls back to the one before
    model.toggleExtension("JPG");

    // A focus on a URL that isn't in the list stays until the next refilter, which moves it to the
    // first visible photo.
    model.setFocusedID("/r/gone.JPG");
    model.setSearchText("r");  // any refilter repairs the focus
    EXPECT_EQ(model.focusedID(), "/r/A.CR3");
    model.setSearchText("");

    // Filtering out everything in the loupe clears the focus and returns to the grid.
    model.setViewMode(Model::ViewMode::loupe);
    model.setSearchText("nothing matches");
    EXPECT_EQ(model.focusedID(), std::nullopt);
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);
    model.setSearchText("");
    // Clearing the search with no focus set focuses the first visible photo again.
    EXPECT_EQ(model.focusedID(), "/r/A.CR3");

    // An empty list leaves nothing to focus.
    model.setItems({});
    EXPECT_TRUE(model.sortedItems().isEmpty());
    EXPECT_TRUE(model.visibleItems().isEmpty());
    EXPECT_EQ(model.focusedID(), std::nullopt);
}

TEST_F(LibrarySorting, ExtensionCountsCoverEveryScannedPhotoByUpperCasedType) {
    Model& model = makeModel();
    model.setItems({photo("/c/x.jpg"), photo("/c/y.JPG"), photo("/c/z.CR3"), photo("/c/NOTE"),
                    photo("/c/v.mov")});
    model.setHiddenExtensions({"JPG"});
    // Counts cover every scanned item, hidden types included, keyed by upper-cased extension, so
    // x.jpg and y.JPG both count as JPG. A name without an extension counts under the empty key,
    // which sorts first.
    const QList<Model::ExtensionCount> expected{{"", 1}, {"CR3", 1}, {"JPG", 2}, {"MOV", 1}};
    EXPECT_EQ(model.extensionCounts(), expected);
}

TEST_F(LibrarySorting, DeletingPhotosKeepsTheOrderOfWhatRemains) {
    Model& model = makeModel();
    const QList<PhotoItem> scan{photo("/k/A.CR3", 5, at(9)), photo("/k/A.JPG", 1, at(10)),
                                photo("/k/B.JPG", 3, at(8))};
    model.setItems(scan);
    // With the A shot complete, B sorts before both A files.
    EXPECT_EQ(fileNames(model.sortedItems()), (QStringList{"B.JPG", "A.CR3", "A.JPG"}));
    // A part of the scan (what a deletion leaves) keeps the per-shot date of what is left.
    model.setItems({scan[1], scan[2]});
    EXPECT_EQ(fileNames(model.sortedItems()), (QStringList{"B.JPG", "A.JPG"}));
    model.setSortOrder(Model::SortOrder::fileSize);
    // By size, the remaining A.JPG counts as its own size of 1, not the removed CR3's 5, so it now
    // comes before B's 3.
    EXPECT_EQ(fileNames(model.sortedItems()), (QStringList{"A.JPG", "B.JPG"}));
}

}  // namespace
}  // namespace sorvela
