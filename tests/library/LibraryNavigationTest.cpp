/*
 * Drives the library view model's focus movement, filmstrip slice, prefetch and neighbour lists,
 * view switching, inspector toggles and zoom requests over photo records that have no files behind
 * them. Each test builds a model through the fixture and feeds it items directly with setItems. It
 * then reads results back as positions in visibleItems. Name sort is set first, so that position i
 * holds the photo url(i).
 */
#include "LibraryFixture.h"

namespace sorvela {
namespace {

using test::LibraryFixture;
using test::photo;
using Model = LibraryViewModel;
using Direction = Model::MoveDirection;

class LibraryNavigation : public LibraryFixture {
protected:
    // `count` photos named so that name order is scan order.
    Model& modelWith(int count) {
        Model& model = makeModel();
        model.setSortOrder(Model::SortOrder::name);
        QList<PhotoItem> items;
        for (int i = 0; i < count; ++i) {
            items.append(photo(url(i)));
        }
        model.setItems(items);
        return model;
    }
    // Zero-padded to four digits, e.g. url(7) is "/g/IMG_0007.JPG", so name order matches numeric
    // order.
    static QString url(int index) { return QString("/g/IMG_%1.JPG").arg(index, 4, 10, QChar('0')); }

    // Maps each returned item to its position in the visible list; an item that isn't visible
    // becomes -1, so a stray result shows up in the comparison.
    static std::vector<qsizetype> indices(const Model& model, const QList<PhotoItem>& items) {
        std::vector<qsizetype> result;
        for (const PhotoItem& item : items) {
            result.push_back(model.visibleItems().indexOf(item));
        }
        return result;
    }
};

TEST_F(LibraryNavigation, ArrowsMoveByOnePhotoOrOneRowWithoutWrapping) {
    struct Case {
        int count;
        int columns;
        Model::ViewMode mode;
        int from;
        Direction direction;
        int expected;
    };
    // With 10 photos in 4 columns the rows are 0–3, 4–7 and 8–9. Down from 5 lands on 9; down from
    // 6 would reach 10, which doesn't exist, so it takes the last photo. In the loupe every arrow
    // steps one photo, and no move wraps past either end.
    const Case cases[] = {
        {10, 4, Model::ViewMode::grid, 5, Direction::down, 9},
        {10, 4, Model::ViewMode::grid, 6, Direction::down, 9},  // short last row: the last photo
        {10, 4, Model::ViewMode::grid, 8, Direction::down, 8},  // last row: nothing
        {10, 4, Model::ViewMode::grid, 9, Direction::down, 9},
        {10, 4, Model::ViewMode::grid, 3, Direction::right, 4},  // across the row end
        {10, 4, Model::ViewMode::grid, 4, Direction::left, 3},
        {10, 4, Model::ViewMode::grid, 0, Direction::left, 0},
        {10, 4, Model::ViewMode::grid, 0, Direction::up, 0},
        {10, 4, Model::ViewMode::grid, 9, Direction::right, 9},
        {10, 4, Model::ViewMode::grid, 7, Direction::up, 3},
        {10, 0, Model::ViewMode::grid, 2, Direction::down, 3},  // no columns counts as one
        {3, 4, Model::ViewMode::loupe, 2, Direction::down, 2},
        {3, 4, Model::ViewMode::loupe, 2, Direction::up, 1},
        {3, 4, Model::ViewMode::loupe, 0, Direction::down, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " photos, " << c.columns << " columns, from "
                                        << c.from << " direction " << int(c.direction));
        // A fresh model per case, so no focus or column count carries over from the previous case.
        Model& model = modelWith(c.count);
        model.setColumnCount(c.columns);
        model.setFocusedID(url(c.from));
        model.setViewMode(c.mode);
        model.moveFocus(c.direction);
        EXPECT_EQ(model.focusedIndex(), c.expected);
        EXPECT_EQ(model.focusedItem()->url, url(c.expected));
    }
}

TEST_F(LibraryNavigation, AnyArrowFocusesTheFirstPhotoWhenTheFocusIsHidden) {
    Model& model = modelWith(5);
    model.setColumnCount(2);
    model.setFocusedID(url(3));
    model.setSearchText("IMG_000");  // everything still visible
    model.setCheckedIDs({url(1), url(2)});
    model.setShowsOnlyChecked(true);  // nothing visible after it: the one before
    EXPECT_EQ(model.focusedID(), url(2));

    model.setFocusedID(url(4));  // hidden
    // A hidden focus set directly is kept as it is; the index and item then read as absent instead
    // of pointing at another photo.
    EXPECT_EQ(model.focusedIndex(), std::nullopt);
    EXPECT_EQ(model.focusedItem(), std::nullopt);
    // From a hidden focus any arrow, here up, goes to the first visible photo instead of moving
    // relative to the hidden one.
    model.moveFocus(Direction::up);
    EXPECT_EQ(model.focusedID(), url(1));
}

TEST_F(LibraryNavigation, NothingMovesOrIsOfferedWithoutVisiblePhotos) {
    // With an empty list every query returns nothing, and toggling the view can't enter the loupe.
    Model& model = modelWith(0);
    model.moveFocus(Direction::right);
    EXPECT_EQ(model.focusedID(), std::nullopt);
    EXPECT_EQ(model.focusedItem(), std::nullopt);
    EXPECT_TRUE(model.filmstripItems(40, 0, 0).items.isEmpty());
    EXPECT_TRUE(model.prefetchCandidates({url(0)}, 3).isEmpty());
    EXPECT_TRUE(model.neighbours(url(0), 3).isEmpty());
    model.toggleViewMode();
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);
}

TEST_F(LibraryNavigation, FilmstripIsASliceAroundTheFocus) {
    Model& model = modelWith(100);
    struct Case {
        std::optional<int> focus;
        int before;
        int after;
        qsizetype offset;
        qsizetype size;
    };
    // The radius is 40, so the slice runs from focus−40 to focus+40, clamped to the list: focus 50
    // gives 10 to 90, which is 81 photos, and 40 extra on each side clamps to all 100. Without a
    // focus the slice starts at 0 and only extraAfter widens it, e.g. 81 + 10 = 91.
    const Case cases[] = {
        {5, 0, 0, 0, 46},    // indices 0 to 45
        {50, 0, 0, 10, 81},  // 10 to 90
        {50, 40, 40, 0, 100},
        {95, 0, 0, 55, 45},
        {std::nullopt, 0, 0, 0, 81},    // without a focus: the first 2r + 1
        {std::nullopt, 30, 10, 0, 91},  // extraBefore is not used then
    };
    for (const Case& c : cases) {
        model.setFocusedID(c.focus ? std::optional<QString>(url(*c.focus)) : std::nullopt);
        const Model::VisibleSlice slice = model.filmstripItems(40, c.before, c.after);
        EXPECT_EQ(slice.offset, c.offset);
        ASSERT_EQ(slice.items.size(), c.size);
        EXPECT_EQ(slice.items.first(), model.visibleItems()[c.offset]);
    }
}

TEST_F(LibraryNavigation, PrefetchOffersRowsBelowThenOneRowAbove) {
    Model& model = modelWith(20);
    model.setColumnCount(3);
    QStringList onScreen;
    for (int i = 6; i <= 11; ++i) {
        onScreen << url(i);
    }
    onScreen << "/elsewhere/IMG.JPG";
    // With 3 columns and photos 6–11 on screen, the result is the 3 × 3 photos after the last
    // on-screen one (12 to 19, since 20 doesn't exist), then the 3 before the first (3 to 5). The
    // path that isn't in the list is ignored.
    EXPECT_EQ(indices(model, model.prefetchCandidates(onScreen, 3)),
              (std::vector<qsizetype>{12, 13, 14, 15, 16, 17, 18, 19, 3, 4, 5}));
    // With only photo 1 on screen and a count of 1, the result is the three photos after it, 2 to
    // 4, then the row above, which is clamped at the start and leaves just 0.
    EXPECT_EQ(indices(model, model.prefetchCandidates({url(1)}, 1)),
              (std::vector<qsizetype>{2, 3, 4, 0}));
    EXPECT_TRUE(model.prefetchCandidates({"/elsewhere/IMG.JPG"}, 3).isEmpty());
}

TEST_F(LibraryNavigation, NeighboursComeNearestFirstFollowingBeforePreceding) {
    Model& model = modelWith(10);
    // Neighbours alternate after and before, nearest first: around 5 with 3 per side this gives 6,
    // 4, 7, 3, 8, 2. Where one side runs out the other continues alone, so around 1 the order is
    // 2, 0, 3, 4.
    EXPECT_EQ(indices(model, model.neighbours(url(5), 3)),
              (std::vector<qsizetype>{6, 4, 7, 3, 8, 2}));
    EXPECT_EQ(indices(model, model.neighbours(url(1), 3)), (std::vector<qsizetype>{2, 0, 3, 4}));
    // A count of 0 still yields the adjacent photo on each side that exists: 8 alone for the last
    // photo, and 6 and 4 for photo 5.
    EXPECT_EQ(indices(model, model.neighbours(url(9), 0)), (std::vector<qsizetype>{8}));
    EXPECT_EQ(indices(model, model.neighbours(url(5), 0)), (std::vector<qsizetype>{6, 4}));
    model.setSearchText("IMG_0005");
    EXPECT_TRUE(model.neighbours(url(4), 1).isEmpty());  // not visible
}

TEST_F(LibraryNavigation, ViewSwitchesFollowTheFocusAndTheSource) {
    Model& model = makeModel();
    model.toggleViewMode();
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);  // nothing focused
    model.setViewMode(Model::ViewMode::loupe);
    EXPECT_FALSE(model.focusSearch());  // no source: nothing
    EXPECT_EQ(model.viewMode(), Model::ViewMode::loupe);

    openAndWait(model, folder("empty"));
    // Opening an empty folder gives the model a source; the item set afterwards becomes a new list
    // that focuses its first photo, so the toggle can now enter the loupe.
    model.setItems({photo("/s/A.JPG")});
    model.toggleViewMode();
    EXPECT_EQ(model.viewMode(), Model::ViewMode::loupe);
    EXPECT_TRUE(model.focusSearch());
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);
}

TEST_F(LibraryNavigation, InspectorKeysSwitchTabsOrHideTheTabOnShow) {
    Model& model = makeModel();
    ASSERT_TRUE(model.showsInspector());
    ASSERT_EQ(model.inspectorTab(), Model::InspectorTab::info);
    // Toggling the tab already shown hides the inspector, and toggling it again shows it.
    model.toggleInspector(Model::InspectorTab::info);
    EXPECT_FALSE(model.showsInspector());
    model.toggleInspector(Model::InspectorTab::info);
    EXPECT_TRUE(model.showsInspector());
    // Toggling another tab while the inspector is shown switches the tab and keeps the inspector
    // open. While it is hidden, toggling a tab both shows the inspector and selects that tab, and
    // both settings are written to the user defaults.
    model.toggleInspector(Model::InspectorTab::edit);
    EXPECT_TRUE(model.showsInspector());
    EXPECT_EQ(model.inspectorTab(), Model::InspectorTab::edit);
    model.setShowsInspector(false);
    model.toggleInspector(Model::InspectorTab::presets);
    EXPECT_TRUE(model.showsInspector());
    EXPECT_EQ(defaults_->stringValue("inspectorTab"), "presets");
    EXPECT_EQ(defaults_->boolValue("showsInspector"), true);
}

TEST_F(LibraryNavigation, ZoomRequestsCountUpOnlyInTheLoupe) {
    Model& model = modelWith(2);
    // A zoom request is dropped in the grid. In the loupe each request stores its command with a
    // serial that counts up, so two equal toggles still compare unequal. After returning to the
    // grid, requests are dropped and the serial is left as it was.
    model.requestZoom(ZoomRequest::Command::zoomIn);
    EXPECT_EQ(model.zoomRequest(), std::nullopt);
    model.setViewMode(Model::ViewMode::loupe);
    model.requestZoom(ZoomRequest::Command::toggle);
    EXPECT_EQ(model.zoomRequest(), (ZoomRequest{ZoomRequest::Command::toggle, 1}));
    model.requestZoom(ZoomRequest::Command::toggle);
    EXPECT_EQ(model.zoomRequest(), (ZoomRequest{ZoomRequest::Command::toggle, 2}));
    model.setViewMode(Model::ViewMode::grid);
    model.requestZoom(ZoomRequest::Command::fit);
    EXPECT_EQ(model.zoomRequest()->serial, 2);
}

}  // namespace
}  // namespace sorvela
