#include <QScrollBar>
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
    strip.setTileGeometry({Qt::Horizontal, 1, 76, 6, QMarginsF(10, 8, 10, 8), 152});
    strip.resize(440, 92);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.viewport()->repaint();

    // 440 points hold tiles 0 to 4 whole and the start of tile 5.
    EXPECT_EQ(strip.rowsInView(), QList<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(strip.rowsHalfInView(), QList<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(strip.visualRect(model.index(1, 0)), QRect(92, 8, 76, 76));
    EXPECT_TRUE(store.isOnScreen("/nowhere/IMG_5.MOV"));
    EXPECT_EQ(strip.horizontalScrollBar()->maximum(), 10 + 100 * 82 - 6 + 10 - 440);

    strip.centreOn(50);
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
    EXPECT_EQ(strip.visualRect(model.index(53, 0)), before);

    strip.hide();
    EXPECT_FALSE(store.isOnScreen("/nowhere/IMG_50.MOV")) << "a hidden view loads nothing";
}

}  // namespace
}  // namespace sorvela
