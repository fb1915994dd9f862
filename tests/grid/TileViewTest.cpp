/*
 * Tests for TileView on a QStandardItemModel of 100 rows whose URLs name .MOV files under a folder
 * that does not exist. The first test lays the tiles out as a one-row horizontal strip. It checks
 * which rows count as in view, the scroll range, centring, that inserted rows keep the view in
 * place, and which tiles the ThumbnailCellStore treats as on screen. The second checks that each
 * tile appears as an accessible child of the view with the model's texts, focus, position and mark
 * action.
 */
#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "services/ThumbnailService.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/TileView.h"

namespace sorvela {
namespace {

class TileViewTest : public ::testing::Test {
protected:
    // Members start in declaration order, so the temporary folder exists before the settings path
    // is taken from it, and the thumbnail service exists before the store is built on it.
    TileViewTest() : defaults(folder.filePath("settings.json")), store(thumbnails) {
        for (int i = 0; i < 100; ++i) {
            auto* item = new QStandardItem();
            item->setData(QString("/nowhere/IMG_%1.MOV").arg(i), PhotoURLRole);
            model.appendRow(item);
        }
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ThumbnailService thumbnails;
    ThumbnailCellStore store;
    QStandardItemModel model;
};

TEST_F(TileViewTest, AStripShowsOneRowAndKeepsOnlyTheTilesInViewLoading) {
    TileView strip(store, defaults);
    strip.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip.setFrameShape(QFrame::NoFrame);
    strip.setModel(&model);
    // Tiles of side 76 with spacing 6, so each takes 82 points along the strip, inside margins of
    // 10 across and 8 down.
    strip.setTileGeometry({Qt::Horizontal, 1, 76, 6, QMarginsF(10, 8, 10, 8), 152});
    strip.resize(440, 92);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.viewport()->repaint();

    // 440 points hold tiles 0 to 4 whole and the start of tile 5.
    EXPECT_EQ(strip.rowsInView(), QList<int>({0, 1, 2, 3, 4, 5}));
    // Tile 5 starts at 10 + 5 × 82 = 420, so only 20 of its 76 points fit into 440: it is in view
    // but not half in view.
    EXPECT_EQ(strip.rowsHalfInView(), QList<int>({0, 1, 2, 3, 4}));
    // Tile 1 starts at 10 + 82 = 92 across and 8 down.
    EXPECT_EQ(strip.visualRect(model.index(1, 0)), QRect(92, 8, 76, 76));
    EXPECT_TRUE(store.isOnScreen("/nowhere/IMG_5.MOV"));
    // The content runs 10 + 100 × 82 − 6 + 10 = 8214 points (no spacing after the last tile), so
    // the scroll maximum is 8214 − 440 = 7774.
    EXPECT_EQ(strip.horizontalScrollBar()->maximum(), 10 + 100 * 82 - 6 + 10 - 440);

    strip.centreOn(50);
    // Centring puts the middle of tile 50 (38 in from its left) at 220, half of the 440-point
    // width.
    EXPECT_EQ(strip.visualRect(model.index(50, 0)).x() + 38, 220);
    strip.viewport()->repaint();
    EXPECT_FALSE(store.isOnScreen("/nowhere/IMG_5.MOV")) << "a tile that left stops loading";
    EXPECT_TRUE(store.isOnScreen("/nowhere/IMG_50.MOV"));

    // Rows put in front keep the same photos in view.
    const QRect before = strip.visualRect(model.index(50, 0));
    for (int i = 0; i < 3; ++i) {
        auto* item = new QStandardItem();
        item->setData(QString("/nowhere/NEW_%1.MOV").arg(i), PhotoURLRole);
        model.insertRow(0, item);
    }
    // Three rows put in front move the former row 50 to 53, and it keeps the same rectangle.
    EXPECT_EQ(strip.visualRect(model.index(53, 0)), before);

    strip.hide();
    EXPECT_FALSE(store.isOnScreen("/nowhere/IMG_50.MOV")) << "a hidden view loads nothing";
}

// Screen readers see each painted tile as a child of the view, with the texts the model
// gives it, the focused one selected, and the mark toggle as its action.
TEST_F(TileViewTest, TilesAreTheViewsAccessibleChildren) {
    for (int row = 0; row < model.rowCount(); ++row) {
        QStandardItem* item = model.item(row);
        item->setData(QString("IMG_%1.MOV").arg(row), Qt::AccessibleTextRole);
        item->setData(row == 2 ? "Marked, 3 of 5 stars" : "", Qt::AccessibleDescriptionRole);
        item->setData(row == 2, PhotoCheckedRole);
        item->setData(row == 1, PhotoFocusedRole);
    }
    TileView grid(store, defaults);
    grid.setModel(&model);
    // A vertical grid of 4 columns, tiles of 100 with spacing 8 inside 12-point margins.
    grid.setTileGeometry({Qt::Vertical, 4, 100, 8, QMarginsF(12, 12, 12, 12), 100});
    grid.resize(460, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::List);
    // Every model row is a child, including rows far off screen.
    ASSERT_EQ(view->childCount(), 100);
    QAccessibleInterface* marked = view->child(2);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->role(), QAccessible::Graphic);
    EXPECT_EQ(marked->text(QAccessible::Name), "IMG_2.MOV");
    EXPECT_EQ(marked->text(QAccessible::Value), "Marked, 3 of 5 stars");
    // Both Value and Description come from the row's AccessibleDescriptionRole text.
    EXPECT_EQ(marked->text(QAccessible::Description), "Marked, 3 of 5 stars");
    EXPECT_EQ(marked->parent(), view);
    EXPECT_EQ(view->indexOfChild(marked), 2);
    EXPECT_EQ(view->child(2), marked);
    // Only the focused row 1 reads as selected; the marked row 2 does not.
    EXPECT_TRUE(view->child(1)->state().selected);
    EXPECT_FALSE(marked->state().selected);
    EXPECT_FALSE(marked->state().offscreen);
    // In a 300-point-high view, row 99 lies in the twenty-fifth grid row, so it reports offscreen.
    EXPECT_TRUE(view->child(99)->state().offscreen);
    const QRect tile = grid.visualRect(model.index(2, 0));
    // The child's rectangle is the tile's rectangle in global screen coordinates.
    EXPECT_EQ(marked->rect(), QRect(grid.viewport()->mapToGlobal(tile.topLeft()), tile.size()));
    const QPoint inside = marked->rect().center();
    EXPECT_EQ(view->childAt(inside.x(), inside.y()), marked);

    QAccessibleActionInterface* actions = marked->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The action name follows the checked state: "Unmark for Copy" on the marked tile, "Mark for
    // Copy" on an unmarked one.
    EXPECT_EQ(actions->actionNames(), QStringList{"Unmark for Copy"});
    EXPECT_EQ(view->child(0)->actionInterface()->actionNames(), QStringList{"Mark for Copy"});
    QSignalSpy toggles(&grid, &TileView::markToggleClicked);
    // Running the action emits markToggleClicked once, with row 2's index.
    actions->doAction("Unmark for Copy");
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_EQ(toggles.first().first().toModelIndex().row(), 2);

    // New rows in front: the same child index now reads the photo that moved there.
    auto* item = new QStandardItem();
    item->setData("NEW.MOV", Qt::AccessibleTextRole);
    model.insertRow(0, item);
    EXPECT_EQ(view->childCount(), 101);
    EXPECT_EQ(view->child(2)->text(QAccessible::Name), "IMG_1.MOV");
    EXPECT_EQ(view->child(3)->text(QAccessible::Name), "IMG_2.MOV");
}

}  // namespace
}  // namespace sorvela
