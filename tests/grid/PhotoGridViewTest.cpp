/*
 * Widget tests for PhotoGridView driven through a LibraryViewModel fed with made-up photo lists.
 * They cover clicks, shift-clicks and double-clicks, how far arrowing scrolls, how columns follow
 * the width and the stored thumbnail size, the status bar's texts and the empty state's way back.
 * With a ThumbnailService built on WatchedDecoding steps, they also check which stills are
 * prefetched and how many decodes overlap, and they check the orientation of real camera files.
 * The fixture keeps its settings and photos in a temporary folder. TearDown waits for the shared
 * TaskExecutor and flushes events so no background decode outlives a test.
 */
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "models/FileURL.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/ThumbnailService.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/EmptyStateView.h"
#include "views/grid/GridStatusBar.h"
#include "views/grid/PhotoGridView.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/TileView.h"

namespace sorvela {
namespace {

// Decode steps that note every file decoded and how many decodes ran at once.
struct WatchedDecoding {
    std::mutex mutex;
    QStringList decoded;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    int pauseMs = 0;

    DecodeSteps steps() {
        DecodeSteps steps;
        steps.decodeOriginal = [this](const QString& path, std::optional<int> size) {
            const int now = ++running;
            int most = mostAtOnce.load();
            // Raises the recorded peak to `now` unless it is already at least that high; a failed
            // compare_exchange_weak reloads `most` and the loop tries again. Example: a peak of 1
            // and now 2 stores 2, while a peak of 3 leaves the loop at once.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            {
                std::lock_guard lock(mutex);
                decoded << path;
            }
            if (pauseMs > 0) {
                // Holding each decode open makes them overlap, so any run of more decodes than
                // allowed would be caught by the peak.
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            auto image = ImageDecoder::decodeOriginal(path, size);
            --running;
            return image;
        };
        return steps;
    }
    QStringList decodedSoFar() {
        std::lock_guard lock(mutex);
        return decoded;
    }
};

class PhotoGridViewTest : public ::testing::Test {
protected:
    // Members start in declaration order, so the temporary folder exists before the settings file
    // path is taken from it, and the library starts empty using those settings.
    PhotoGridViewTest() : defaults(folder.filePath("settings.json")), library({}, &defaults) {}

    void TearDown() override {
        // Background thumbnail work may still hold paths in the temporary folder, so it must end
        // before the fixture is torn down.
        TaskExecutor::shared().waitForDone();
        QCoreApplication::processEvents();
    }

    // `count` photos named IMG_0000.JPG and on; the ones in `videos` are ".MOV" files.
    // With `write`, the JPEGs are real 300 × 200 files.
    QList<PhotoItem> photos(int count, bool write = false, const QSet<int>& videos = {}) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QList<PhotoItem> items;
        for (int i = 0; i < count; ++i) {
            const bool video = videos.contains(i);
            // Index 7 gives "IMG_0007.JPG"; arg(i, 4, 10, '0') pads the number to four digits.
            const QString path = folder.filePath(
                QString("IMG_%1.%2").arg(i, 4, 10, QChar('0')).arg(video ? "MOV" : "JPG"));
            if (write && !video) {
                QImageWriter(path, "jpeg").write(picture);
            } else if (write) {
                // A video is just 64 filler bytes and never a real movie.
                test::writeFile(path, QByteArray(64, 'v'));
            }
            // Each file size is 1000 plus its index, so a sum of sizes shows which photos were
            // counted.
            items.append(PhotoItem{path, 1000 + i, std::nullopt});
        }
        return items;
    }

    void show(PhotoGridView& grid, QSize size = {800, 600}) {
        grid.resize(size);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        // Lets layout and the first scroll settle before the test reads tile rectangles.
        QCoreApplication::processEvents();
    }

    static QPoint centreOf(PhotoGridView& grid, int row) {
        return grid.tileView()->visualRect(grid.tileView()->model()->index(row, 0)).center();
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    LibraryViewModel library;
};

TEST_F(PhotoGridViewTest, ClicksFocusTheToggleMarksAndDoubleClicksOpenTheLoupe) {
    const QList<PhotoItem> items = photos(30);
    library.setItems(items);
    PhotoGridView grid(library);
    show(grid);
    QWidget* viewport = grid.tileView()->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf(grid, 2));
    EXPECT_EQ(library.focusedID(), items[2].url);
    EXPECT_TRUE(library.checkedIDs().isEmpty()) << "a plain click only focuses";

    // The mark toggle in a tile's top-right corner marks without moving the focus.
    const QRect tile = grid.tileView()->visualRect(grid.tileView()->model()->index(5, 0));
    // Ten points in from the top-right corner of tile 5 lands on its mark toggle and not on the
    // tile body.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tile.topRight() + QPoint(-10, 10));
    EXPECT_EQ(library.checkedIDs(), QSet<QString>{items[5].url});
    EXPECT_EQ(library.focusedID(), items[2].url);

    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centreOf(grid, 9));
    EXPECT_EQ(library.focusedID(), items[9].url);
    EXPECT_EQ(library.viewMode(), LibraryViewModel::ViewMode::loupe);
    // After opening the loupe, the tile view neither holds focus nor can take it.
    EXPECT_FALSE(grid.tileView()->hasFocus());
    EXPECT_EQ(grid.tileView()->focusPolicy(), Qt::NoFocus);
}

TEST_F(PhotoGridViewTest, ShiftClickMarksTheVisibleRangeUpToThePhoto) {
    const QList<PhotoItem> items = photos(30);
    library.setItems(items);
    PhotoGridView grid(library);
    show(grid);
    library.setFocusedID(items[2].url);
    // Shift-click from focused tile 2 to tile 7 marks both ends and everything between them, six
    // photos, and moves the focus to 7.
    QTest::mouseClick(grid.tileView()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      centreOf(grid, 7));
    QSet<QString> range;
    for (int i = 2; i <= 7; ++i) {
        range << items[i].url;
    }
    EXPECT_EQ(library.checkedIDs(), range);
    EXPECT_EQ(library.focusedID(), items[7].url);
}

TEST_F(PhotoGridViewTest, ArrowingBelowTheScreenScrollsJustEnoughAndShowingCentresTheFocus) {
    const QList<PhotoItem> items = photos(200);
    library.setItems(items);
    library.setFocusedID(items[120].url);
    PhotoGridView grid(library);
    show(grid);
    TileView* tiles = grid.tileView();
    const int height = tiles->viewport()->height();
    const QRect centred = tiles->visualRect(tiles->model()->index(120, 0));
    // The centred tile may sit up to 2 pixels from the middle of the viewport.
    EXPECT_NEAR(centred.center().y(), height / 2, 2) << "the focus is centred on appearance";

    library.setFocusedID(items[0].url);
    // Jumping back to photo 0 scrolls only until its tile's top touches the top of the viewport.
    EXPECT_EQ(tiles->visualRect(tiles->model()->index(0, 0)).top(), 0) << "just enough: the tile";
    // Eight moves down: each focused tile must stay fully visible, and when a move scrolls, the
    // tile's bottom edge must meet the viewport's bottom exactly. QRect::bottom is one less than
    // the edge, hence the + 1.
    for (int step = 0; step < 8; ++step) {
        const int before = tiles->verticalScrollBar()->value();
        library.moveFocus(LibraryViewModel::MoveDirection::down);
        const QRect focused = tiles->visualRect(tiles->model()->index(*library.focusedIndex(), 0));
        EXPECT_GE(focused.top(), 0);
        EXPECT_LE(focused.bottom(), height);
        if (tiles->verticalScrollBar()->value() != before) {
            EXPECT_EQ(focused.bottom() + 1, height) << "scrolled just far enough";
        }
    }
    EXPECT_GT(tiles->verticalScrollBar()->value(), 0);
}

TEST_F(PhotoGridViewTest, ColumnsFollowTheWidthAndTheStoredThumbnailSize) {
    library.setItems(photos(40));
    PhotoGridView grid(library);
    show(grid, {1000, 600});
    const int width = grid.tileView()->viewport()->width();
    // With no stored value, the layout uses a thumbnail side of 180 for this width.
    EXPECT_EQ(grid.gridLayout(), GridLayout::forWidth(width, 180));
    EXPECT_EQ(library.columnCount(), grid.gridLayout().columnCount);

    defaults.setValue("gridThumbnailSize", 100.0);
    EXPECT_EQ(grid.gridLayout(), GridLayout::forWidth(width, 100));
    EXPECT_EQ(library.columnCount(), grid.gridLayout().columnCount);

    // A negative stored size still gives one column, with a tile side 24 less than the viewport
    // width.
    defaults.setValue("gridThumbnailSize", -8.0);
    EXPECT_EQ(library.columnCount(), 1);
    EXPECT_EQ(grid.gridLayout().side, width - 24);
}

TEST_F(PhotoGridViewTest, StatusBarCountsFilesMarksAndTheFocusedPhoto) {
    const QList<PhotoItem> items = photos(20);
    library.setItems(items);
    library.setFocusedID(std::nullopt);
    PhotoGridView grid(library);
    GridStatusBar* status = grid.statusBar();
    EXPECT_EQ(status->filesText(), "20 of 20 files");
    EXPECT_EQ(status->markedText(), "");
    EXPECT_EQ(status->focusedName(), "");

    // "IMG_001" matches IMG_0010 to IMG_0019, ten of the twenty names.
    library.setSearchText("IMG_001");
    EXPECT_EQ(status->filesText(), "10 of 20 files");
    library.toggleChecked(items[11].url);
    library.toggleChecked(items[3].url);  // hidden by the search, still counted
    // The marked total adds both file sizes, 1011 and 1003, including the one the search hides.
    EXPECT_EQ(status->markedText(), "2 marked · " + Texts::byteCount(1011 + 1003));
    library.setFocusedID(items[12].url);
    EXPECT_EQ(status->focusedName(), "IMG_0012.JPG");
    EXPECT_EQ(status->focusedSize(), Texts::byteCount(1012));
}

TEST_F(PhotoGridViewTest, EmptyStatesOfferTheWayBack) {
    library.setItems(photos(5));
    PhotoGridView grid(library);
    EmptyStateView* empty = grid.emptyState();
    EXPECT_FALSE(empty->isVisibleTo(&grid));

    library.setSearchText("zzz");
    ASSERT_TRUE(empty->isVisibleTo(&grid));
    EXPECT_EQ(empty->title(), "No Matches");
    EXPECT_EQ(empty->description(), "No file names contain “zzz”.");
    // The button can be clicked but never takes keyboard focus.
    EXPECT_EQ(empty->actionButton()->focusPolicy(), Qt::NoFocus);
    empty->actionButton()->click();
    EXPECT_EQ(library.searchText(), "");
    EXPECT_FALSE(empty->isVisibleTo(&grid));

    library.setShowsOnlyChecked(true);
    EXPECT_EQ(empty->title(), "No Marked Files");
    empty->actionButton()->click();
    EXPECT_FALSE(library.showsOnlyChecked());

    // Every photo here is a JPG, so hiding that extension leaves nothing to show.
    library.setHiddenExtensions({"JPG"});
    EXPECT_EQ(empty->title(), "All Files Hidden");
    empty->actionButton()->click();
    EXPECT_TRUE(library.hiddenExtensions().isEmpty());
}

TEST_F(PhotoGridViewTest, PrefetchWarmsStillsThreeRowsBelowAndOneAboveWhenScrollingStops) {
    QSet<int> videos;
    // Every seventh photo (0, 7, 14 and on) is a .MOV, so the prefetch check also sees that videos
    // are skipped.
    for (int i = 0; i < 300; i += 7) {
        videos << i;
    }
    const QList<PhotoItem> items = photos(300, true, videos);
    library.setItems(items);
    WatchedDecoding watch;
    ThumbnailService service(watch.steps());
    PhotoGridView grid(library, nullptr, &service);
    show(grid);
    // Idle means the loader has nothing in flight and no card read is running.
    auto idle = [&] {
        return service.loader().inFlightCount() == 0 && service.cardReads().running() == 0;
    };
    ASSERT_TRUE(test::waitUntil(idle, 20000));
    // Waiting twice the rest delay lets the prefetch that follows a stop run, and the second wait
    // for idle lets it finish before the baseline count is taken.
    QTest::qWait(PhotoGridView::restDelayMs * 2);
    ASSERT_TRUE(test::waitUntil(idle, 20000));
    const qsizetype before = watch.decodedSoFar().size();

    TileView* tiles = grid.tileView();
    tiles->verticalScrollBar()->setValue(tiles->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    // The repaint makes the tile view report its new rows on screen before the wait below.
    tiles->viewport()->repaint();
    ASSERT_TRUE(
        test::waitUntil([&] { return idle() && watch.decodedSoFar().size() > before; }, 20000));
    QTest::qWait(PhotoGridView::restDelayMs * 2);
    ASSERT_TRUE(test::waitUntil(idle, 20000));

    QSet<QString> expected;
    for (int row : tiles->rowsInView()) {
        expected << items[row].url;
    }
    // Adds the photos the library offers for prefetch around the visible ones.
    for (const PhotoItem& item : library.prefetchCandidates(grid.visibleIDs(), 3)) {
        expected << item.url;
    }
    QSet<QString> stills;
    for (const QString& url : expected) {
        // Only stills are expected to be decoded, so the .MOV names are dropped.
        if (!url.endsWith(".MOV")) {
            stills << url;
        }
    }
    const QStringList after = watch.decodedSoFar().mid(before);
    // Comparing sets of the decodes made since the baseline shows that exactly the visible and
    // prefetched stills were decoded, with nothing extra and nothing missed.
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()), stills);
    // The candidates must be more than three rows' worth of tiles, so the check covers more than
    // the rows below alone.
    ASSERT_GT(library.prefetchCandidates(grid.visibleIDs(), 3).size(),
              3 * grid.gridLayout().columnCount);
}

TEST_F(PhotoGridViewTest, NeverDecodesMoreThanTwoThumbnailsAtOnce) {
    const QList<PhotoItem> items = photos(160, true);
    library.setItems(items);
    WatchedDecoding watch;
    watch.pauseMs = 5;
    ThumbnailService service(watch.steps());
    PhotoGridView grid(library, nullptr, &service);
    show(grid);
    QScrollBar* bar = grid.tileView()->verticalScrollBar();
    // Scrolls by half a page at a time with short waits, so new tiles keep asking for decodes
    // while earlier ones still run.
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 2) {
        bar->setValue(value);
        grid.tileView()->viewport()->repaint();
        QTest::qWait(20);
    }
    QTest::qWait(PhotoGridView::restDelayMs * 2);
    ASSERT_TRUE(test::waitUntil([&] { return service.loader().inFlightCount() == 0; }, 20000));
    EXPECT_GT(watch.decodedSoFar().size(), 20);
    // The peak of overlapping decodes must not pass the service's card read slots.
    EXPECT_LE(watch.mostAtOnce.load(), ThumbnailService::cardReadSlots);
}

TEST_F(PhotoGridViewTest, CameraFilesShowDecodedAndUpright) {
    QString orientation;
    SORVELA_REQUIRE_TESTDATA("jpeg/orientation", orientation);
    QList<PhotoItem> items;
    for (const QFileInfo& file :
         QDir(orientation).entryInfoList({"*.jpg"}, QDir::Files, QDir::Name)) {
        items.append(PhotoItem{file.absoluteFilePath(), file.size(), std::nullopt});
    }
    library.setItems(items);
    ThumbnailService service;
    PhotoGridView grid(library, nullptr, &service);
    show(grid, {1400, 900});
    ThumbnailCellStore& store = grid.tileView()->cellStore();
    const int pixelSize = grid.pixelSize();
    // Waits until every file's cached image has a long side of 256, i.e. each has been decoded.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const PhotoItem& item : items) {
                const QImage image = store.state(item.url, pixelSize).image;
                if (std::max(image.width(), image.height()) != 256) {
                    return false;
                }
            }
            return true;
        },
        20000));
    for (const PhotoItem& item : items) {
        const QImage image = store.state(item.url, pixelSize).image;
        // Files whose names start with "Portrait" must come out taller than wide, and all others
        // must not.
        const bool portrait = FileURL::fileName(item.url).startsWith(u"Portrait");
        EXPECT_EQ(image.height() > image.width(), portrait) << item.url.toStdString();
    }
}

}  // namespace
}  // namespace sorvela
