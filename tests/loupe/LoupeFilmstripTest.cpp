/*
 * Drives a loupe over 200 identical small JPEGs through its filmstrip and checks how the strip
 * follows the library's focus. The fixture writes one JPEG, copies it under 199 more zero-padded
 * names, scans the folder, focuses photo 100 and shows the loupe. The tests then click tiles, move
 * the strip's scroll bar or set the focus directly on the library, and read back the strip's
 * slice, its scroll position and the info bar's position label. Tile geometry is looked up in the
 * strip's current items, because the strip holds only a window of the list. Position checks poll
 * with waitUntil because the strip glides towards a new focus.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "loupe/LoupeFixtures.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/filmstrip/FilmstripView.h"
#include "views/grid/TileView.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeView.h"

using namespace sorvela;
using sorvela::test::spin;
using sorvela::test::waitUntil;

namespace {

// A loupe over 200 small JPEGs, photo001.jpg to photo200.jpg, opened on photo 100.
class LoupeFilmstripTest : public test::LoupeFixture {
protected:
    void SetUp() override {
        LoupeFixture::SetUp();
        const QString folder = dir.filePath("card");
        QDir().mkpath(folder);
        test::writeJpeg(folder + "/photo001.jpg", 160, 120);
        for (int i = 2; i <= 200; ++i) {
            // Only photo001 is encoded; the rest are byte copies, so every photo decodes alike and
            // only the names differ. The padding to three digits turns 7 into "photo007.jpg", so
            // the names sort in number order.
            QFile::copy(folder + "/photo001.jpg",
                        folder + QString("/photo%1.jpg").arg(i, 3, 10, QChar('0')));
        }
        open(folder);
        // photo(n) indexes visibleItems() by n - 1, so all 200 must be listed before it is used.
        ASSERT_EQ(library->visibleItems().size(), 200);
        // The focus is set before the loupe exists, so the strip opens on photo 100 rather than
        // moving there.
        library->setFocusedID(photo(100));
        enterLoupe();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The strip is found by type under the filmstrip slot; every helper below dereferences it,
        // hence the assert.
        strip = view->filmstripSlot()->findChild<FilmstripView*>();
        ASSERT_NE(strip, nullptr);
    }

    // Numbers are 1-based: photo(100) is visibleItems()[99].
    QString photo(int number) const { return library->visibleItems()[number - 1].url; }

    // Searches the strip's items, which hold only the slice around the focus, for the row with
    // that URL and returns its rectangle in viewport coordinates; a photo outside the slice gives
    // an empty rectangle, so callers must ask only for photos in the slice.
    QRect tileOf(int number) const {
        const auto& items = strip->items();
        for (int row = 0; row < items.size(); ++row) {
            if (items[row].url == photo(number)) {
                return strip->tileView()->visualRect(strip->tileView()->model()->index(row, 0));
            }
        }
        return {};
    }

    void click(int number, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(strip->tileView()->viewport(), Qt::LeftButton, modifiers,
                          tileOf(number).center());
    }

    // Reads the info bar's "focus / total" text, e.g. "100 / 200".
    QString position() const { return view->imageArea()->infoBar()->positionLabel()->text(); }

    // Set in SetUp from the view's children; the view, not the test, owns it.
    FilmstripView* strip = nullptr;
};

TEST_F(LoupeFilmstripTest, OpensCentredOnTheFocusAndClicksMoveIt) {
    // Tile centres are compared with the viewport's middle, with one pixel of leeway for rounding.
    const int middle = strip->tileView()->viewport()->width() / 2;
    ASSERT_TRUE(waitUntil([&] { return qAbs(tileOf(100).center().x() - middle) <= 1; }));
    EXPECT_EQ(strip->scrolledID(), photo(100));
    // Photo 100 sits at index 99, so the slice starts radius rows earlier and spans radius rows on
    // each side of the focus plus the focus itself.
    EXPECT_EQ(strip->sliceOffset(), 100 - 1 - FilmstripView::radius);
    EXPECT_EQ(strip->items().size(), 2 * FilmstripView::radius + 1);
    EXPECT_EQ(position(), "100 / 200");

    // A plain click moves the focus but marks nothing, as the check on checkedIDs below confirms.
    click(103);
    EXPECT_EQ(library->focusedID(), photo(103));
    EXPECT_TRUE(waitUntil([&] { return position() == "103 / 200"; }));
    EXPECT_TRUE(waitUntil([&] { return qAbs(tileOf(103).center().x() - middle) <= 1; }))
        << "the strip glides to the new focus";
    EXPECT_TRUE(library->checkedIDs().isEmpty());

    // The toggle in a tile's corner marks that photo only.
    QTest::mouseClick(strip->tileView()->viewport(), Qt::LeftButton, {},
                      tileOf(105).topRight() + QPoint(-8, 8));
    // topRight() + (-8, 8) lands inside the tile's corner toggle; it marks photo 105 and leaves
    // the focus on 103.
    EXPECT_EQ(library->checkedIDs(), QSet<QString>{photo(105)});
    EXPECT_EQ(library->focusedID(), photo(103));
}

TEST_F(LoupeFilmstripTest, ShiftClickMarksTheRangeFromTheFocus) {
    click(103);
    ASSERT_EQ(library->focusedID(), photo(103));
    // The strip has glided to the new focus, however slow the machine.
    const int middle = strip->tileView()->viewport()->width() / 2;
    // tileOf(106) is read when the shift-click is sent; if the strip were still gliding, the click
    // could land on another tile.
    ASSERT_TRUE(waitUntil([&] { return qAbs(tileOf(103).center().x() - middle) <= 1; }));
    click(106, Qt::ShiftModifier);
    // The range includes both ends, 103 to 106, and the focus moves to the clicked end.
    EXPECT_EQ(library->checkedIDs(), QSet<QString>({photo(103), photo(104), photo(105), photo(106)}));
    EXPECT_EQ(library->focusedID(), photo(106));
}

TEST_F(LoupeFilmstripTest, ScrollingTowardsTheStartKeepsRevealingPhotos) {
    QScrollBar* bar = strip->tileView()->horizontalScrollBar();
    // The strip must have settled on photo 100 so that all later scrolling comes from the loop.
    ASSERT_TRUE(waitUntil([&] { return strip->scrolledID() == photo(100); }));
    // Each step scrolls back by three times (side + 6) pixels and lets the strip react; the
    // 400-step cap ends the loop if the slice never reaches the start.
    for (int step = 0; step < 400 && strip->sliceOffset() > 0; ++step) {
        bar->setValue(bar->value() - 3 * (FilmstripView::side + 6));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(strip->sliceOffset(), 0) << "the window grew back to the first photo";
    EXPECT_EQ(strip->items().front().url, photo(1));
    EXPECT_GE(strip->extraBefore(), 40);
    EXPECT_EQ(library->focusedID(), photo(100)) << "scrolling moves no focus";

    // A new focus shrinks the window back around it.
    library->setFocusedID(photo(150));
    // No wait is needed: the window shrinks synchronously on the focus change.
    EXPECT_EQ(strip->extraBefore(), 0);
    EXPECT_EQ(strip->sliceOffset(), 150 - 1 - FilmstripView::radius);
}

// A new focus in mid-list glides: the strip sets out from where it was, with the photos
// it showed still in place, and ends centred on the new focus. A jump would show the new
// focus in the middle at once.
TEST_F(LoupeFilmstripTest, ANewFocusInMidListGlidesFromWhereTheStripWas) {
    const int middle = strip->tileView()->viewport()->width() / 2;
    ASSERT_TRUE(waitUntil([&] { return qAbs(tileOf(100).center().x() - middle) <= 1; }));
    // Waiting longer than quickChangeMs makes the next focus change count as slow, so it glides
    // rather than jumps.
    spin(FilmstripView::quickChangeMs + 50);
    const qsizetype offset = strip->sliceOffset();

    library->setFocusedID(photo(103));
    // The slice moves synchronously with the focus, while the scroll position has not yet moved.
    EXPECT_EQ(strip->sliceOffset(), offset + 3) << "the window moved with the focus";
    EXPECT_LE(qAbs(tileOf(100).center().x() - middle), 1) << "the strip jumped";
    // Photo 103 starts three tiles right of the middle, so its centre is more than two tile sides
    // away.
    EXPECT_GT(tileOf(103).center().x(), middle + 2 * FilmstripView::side);
    EXPECT_TRUE(waitUntil([&] { return qAbs(tileOf(103).center().x() - middle) <= 1; }))
        << "the strip glides to the new focus";
}

TEST_F(LoupeFilmstripTest, QuickFocusChangesJumpInsteadOfGliding) {
    const int middle = strip->tileView()->viewport()->width() / 2;
    // The first change comes long after the fixture's focus and glides; the second follows within
    // quickChangeMs and must jump, which is checked at once with no wait.
    spin(FilmstripView::quickChangeMs + 50);
    library->setFocusedID(photo(101));  // long after the last change: glides
    library->setFocusedID(photo(102));  // at once after it: jumps
    EXPECT_LE(qAbs(tileOf(102).center().x() - middle), 1) << "no glide in flight";
}

// A filmstrip thumbnail offers the photo's menu, for that photo and not the one shown.
TEST_F(LoupeFilmstripTest, ARightClickOnAThumbnailOpensThatPhotosMenu) {
    const QPoint at = tileOf(103).center();
    // The event carries the tile centre both in viewport coordinates and mapped to global screen
    // coordinates, as a real right-click would.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                              strip->tileView()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(strip->tileView()->viewport(), &request);
    // The menu opens as a popup that may appear only after events are processed, hence the wait.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* remove = menu->actions().last();
    EXPECT_EQ(remove->text(), "Delete…");
    // Triggering queues a deletion in the library rather than deleting; the queued list must hold
    // exactly photo 103.
    remove->trigger();
    // Closing the popup keeps it from staying open into the next test's events.
    menu->close();
    ASSERT_TRUE(library->pendingDeletion().has_value());
    ASSERT_EQ(library->pendingDeletion()->size(), 1);
    EXPECT_EQ(library->pendingDeletion()->front().url, photo(103));
    EXPECT_EQ(library->focusedID(), photo(100));
}

}  // namespace
