/*
 * Tests of the loupe view, each driven through the fixture's library, edit and preset stores
 * rather than through its widgets alone. Every test follows the same order: open a folder, choose
 * the focused photo, call enterLoupe, then poll with waitUntil until decoding or layout settles
 * before inspecting the view. The view, its image area and info bar reflect what the stores hold,
 * and `counted` records which files were decoded in full. Stored settings are read back from
 * `defaults` to check that view changes persist.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/MediaBackend.h"
#include "loupe/LoupeFixtures.h"
#include "platform/AppPaths.h"
#include "platform/TaskExecutor.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/BusyIndicator.h"
#include "views/common/EmptyStateView.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeVideoPlayer.h"
#include "views/loupe/LoupeView.h"
#include "views/loupe/VideoPlayer.h"
#include "views/loupe/ZoomableImageView.h"
#include "views/presets/PresetInspector.h"
#include "views/sheets/CopyButton.h"

using namespace sorvela;
using sorvela::test::spin;
using sorvela::test::waitUntil;

namespace {

class LoupeViewTest : public test::LoupeFixture {
protected:
    // Five 4000 × 3000 JPEGs, photo1.jpg … photo5.jpg, in a folder of their own.
    QString fivePhotos() {
        // The folder sits inside the fixture's temporary directory, so each test gets fresh files.
        const QString folder = dir.filePath("card");
        QDir().mkpath(folder);
        // Only the first JPEG is encoded; the other four are byte copies, so every photo costs the
        // same to decode.
        test::writeJpeg(folder + "/photo1.jpg", 4000, 3000);
        for (int i = 2; i <= 5; ++i) {
            QFile::copy(folder + "/photo1.jpg", folder + QStringLiteral("/photo%1.jpg").arg(i));
        }
        return folder;
    }

    // Fetched through the image area on each call rather than kept, so it always follows the
    // current view.
    LoupeInfoBar* infoBar() const { return view->imageArea()->infoBar(); }
    QString zoomText() const { return infoBar()->zoomLabel()->text(); }
};

TEST_F(LoupeViewTest, ShowsTheFocusedPhotoWithItsPlaceAndZoom) {
    open(fivePhotos());
    // Focus starts on the first photo and one step right lands on photo2, which is why the
    // position reads "2 / 5".
    library->setFocusedID(library->visibleItems().front().url);
    library->moveFocus(LibraryViewModel::MoveDirection::right);
    enterLoupe();

    // A full decode of a 4000 × 3000 JPEG may take a while, hence the 20 s limit; the zoom label
    // reads "Fit (" only once the bar is shown.
    ASSERT_TRUE(waitUntil([&] { return view->loader().isFullResolution(); }, 20000));
    ASSERT_TRUE(
        waitUntil([&] { return infoBar()->isVisible() && zoomText().startsWith("Fit ("); }));
    EXPECT_EQ(infoBar()->nameLabel()->text(), "photo2.jpg");
    EXPECT_EQ(infoBar()->positionLabel()->text(), "2 / 5");
    EXPECT_FALSE(infoBar()->markLabel()->isVisible());
    EXPECT_FALSE(infoBar()->loadingIndicator()->isVisible());
    // The fit percentage depends on the window's size, so it is read from the view rather than
    // written into the test.
    const int fitPercent = view->zoom().percent;
    EXPECT_EQ(zoomText(), QStringLiteral("Fit (%1%)").arg(fitPercent));

    // From fit, toggle goes to 100%, and a fit request must return to the very same fit
    // percentage.
    library->requestZoom(ZoomRequest::Command::toggle);  // Z
    EXPECT_TRUE(waitUntil([&] { return zoomText() == "100%"; }));
    library->requestZoom(ZoomRequest::Command::fit);  // Ctrl+0
    EXPECT_TRUE(
        waitUntil([&] { return zoomText() == QStringLiteral("Fit (%1%)").arg(fitPercent); }));

    // Marking shows the mark and the Copy button.
    EXPECT_FALSE(view->imageArea()->isCopyButtonShown());
    // The button already sits in its slot before any mark; marking only decides whether it is
    // shown.
    ASSERT_NE(view->copyButtonSlot()->findChild<CopyButton*>(), nullptr);
    library->toggleChecked(*library->focusedID());
    // isVisibleTo checks visibility relative to the bar, so the result does not depend on the
    // window being on screen.
    EXPECT_TRUE(infoBar()->markLabel()->isVisibleTo(infoBar()));
    EXPECT_TRUE(view->imageArea()->isCopyButtonShown());

    // The photo's menu opens on the image.
    ZoomableImageView* image = view->imageArea()->zoomView();
    const QPoint at(200, 200);
    // The request is sent straight to the zoom view; the resulting menu becomes the active popup
    // and is closed so that it does not linger into later tests.
    QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, at, image->mapToGlobal(at));
    QApplication::sendEvent(image, &menuRequest);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions().isEmpty());
    menu->close();
}

// The Copy button floats over the photo, but a right-click on it is none on the photo.
TEST_F(LoupeViewTest, RightClickOnTheCopyButtonOpensNoPhotoMenu) {
    open(fivePhotos());
    library->setFocusedID(library->visibleItems().front().url);
    // Marked before entering the loupe, so the Copy button is up from the start.
    library->toggleChecked(*library->focusedID());
    enterLoupe();
    // QTest::mouseClick on the window handle needs an exposed window to deliver events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    auto* button = view->copyButtonSlot()->findChild<CopyButton*>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    const auto rightClick = [&](QWidget* on, QPoint at) {
        // Clicks go to the top-level window at a point mapped into its coordinates, so Qt routes
        // each one to whatever widget lies on top there, as a real click would.
        QTest::mouseClick(view->windowHandle(), Qt::RightButton, {}, on->mapTo(view.get(), at));
    };

    rightClick(button, button->rect().center());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Beside it, on the photo, the photo's menu opens.
    rightClick(view->imageArea(), view->imageArea()->rect().center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "photoContextMenu");
    menu->close();
}

// Starting on photo1, three steps right end on photo4, so the last photo and its neighbours are
// photo3, photo4 and photo5.
TEST_F(LoupeViewTest, QuickStepsDecodeOnlyTheLastPhotoAndItsNeighboursInFull) {
    open(fivePhotos());
    library->setFocusedID(library->visibleItems().front().url);
    enterLoupe();
    QElapsedTimer clock;
    clock.start();
    qint64 longestStay = 0;
    for (int step = 0; step < 3; ++step) {
        spin(30);
        // restart returns the time since the previous step, so longestStay is the longest dwell on
        // any photo passed.
        longestStay = std::max(longestStay, clock.restart());
        library->moveFocus(LibraryViewModel::MoveDirection::right);
    }
    ASSERT_TRUE(waitUntil([&] { return view->loader().isFullResolution(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return counted.fullDecodes().size() >= 3; }, 20000));
    // Extra time lets any stray decode of a passed photo be recorded before the list is compared.
    spin(200);
    QStringList decoded = counted.fullDecodes();
    // Sorted so the comparison ignores the order in which decodes finished.
    decoded.sort();
    const QStringList lastAndNeighbours{"photo3.jpg", "photo4.jpg", "photo5.jpg"};
    // Only when every dwell was shorter than the loader's pause can the test demand that no passed
    // photo was decoded.
    if (longestStay < LoupeImageLoader::pauseBeforeFullDecodeMs) {
        EXPECT_EQ(decoded, lastAndNeighbours);
    } else {
        // A build too slow to step within the pause rests on a photo it passes, which
        // may then be decoded; the last photo and its neighbours are decoded all the same.
        for (const QString& name : lastAndNeighbours) {
            EXPECT_TRUE(decoded.contains(name)) << name.toStdString();
        }
    }
    EXPECT_EQ(infoBar()->nameLabel()->text(), "photo4.jpg");
}

TEST_F(LoupeViewTest, AnEmptyFileCannotBePreviewed) {
    const QString folder = dir.filePath("card");
    // A zero-byte file under a .jpg name stands for a damaged photo.
    test::writeFile(folder + "/broken.jpg", {});
    open(folder);
    library->setFocusedID(folder + "/broken.jpg");
    enterLoupe();
    EmptyStateView* unreadable = view->imageArea()->unreadableView();
    // The switch to the unreadable page happens only after the failed load, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return view->imageArea()->currentPage() == unreadable; }, 20000));
    EXPECT_EQ(unreadable->title(), "Can't Preview");
    EXPECT_EQ(unreadable->description(), "broken.jpg may be damaged or in an unsupported format.");
    // With nothing decoded there is no zoom to report, so the label is hidden.
    EXPECT_FALSE(infoBar()->zoomLabel()->isVisibleTo(infoBar()));
}

TEST_F(LoupeViewTest, AVideoWaitsPausedAndPausesWhenTheFocusMovesOn) {
    QString videos;
    SORVELA_REQUIRE_TESTDATA("video", videos);
    chooseMediaBackend();
    open(videos);
    library->setFocusedID(library->visibleItems().front().url);
    enterLoupe();

    LoupeVideoPlayer* player = nullptr;
    // The player may not exist yet, so it is looked up again on each poll; a positive duration
    // shows the clip has been loaded.
    ASSERT_TRUE(waitUntil(
        [&] {
            player = view->imageArea()->videoPlayer();
            return player && player->player()->duration() > 0;
        },
        20000));
    EXPECT_EQ(view->imageArea()->currentPage(), player);
    EXPECT_FALSE(player->player()->isPlaying());
    EXPECT_TRUE(player->playButton()->isVisible());
    EXPECT_TRUE(player->timeLabel()->isVisible());
    EXPECT_FALSE(infoBar()->zoomLabel()->isVisibleTo(infoBar()));
    EXPECT_FALSE(infoBar()->loadingIndicator()->isVisibleTo(infoBar()));

    VideoPlayer* playing = player->player();
    player->playButton()->click();
    ASSERT_TRUE(waitUntil([&] { return playing->position() > 0; }, 10000));
    ASSERT_TRUE(playing->isPlaying());
    // A QPointer becomes null when its object is deleted, which lets the test see the player go
    // away.
    const QPointer<VideoPlayer> gone(playing);

    library->setFocusedID(std::nullopt);
    // Checked at once, without waiting: clearing the focus must remove the player straight away.
    EXPECT_EQ(view->imageArea()->videoPlayer(), nullptr);
    EXPECT_TRUE(gone.isNull()) << "the player and its playback go with the video";
}

TEST_F(LoupeViewTest, ASharpTurnedPhotoKeepsTheZoomChosenDuringItsPreview) {
    const QString folder = dir.filePath("card");
    QDir().mkpath(folder);
    // Orientation 6 turns the stored 4000 × 3000 picture a quarter turn, so it is shown as 3000 ×
    // 4000.
    test::writeJpeg(folder + "/turned.jpg", 4000, 3000, 6);
    open(folder);
    library->setFocusedID(folder + "/turned.jpg");
    // Full decodes are held, so the zoom is chosen while only the preview is shown.
    counted.holdFullDecodes();
    enterLoupe();

    ZoomableImageView* zoomView = view->imageArea()->zoomView();
    ASSERT_TRUE(waitUntil([&] { return !view->loader().image().isNull(); }, 20000));
    EXPECT_EQ(zoomView->pixelSize(), QSize(3000, 4000));
    const QPointF pointer(300, 200);
    // Thirty wheel notches (120 units each) with Ctrl held; the test expects that to end at 8×.
    QWheelEvent wheel(pointer, zoomView->mapToGlobal(pointer), QPoint(), QPoint(0, 120 * 30),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(zoomView, &wheel);
    ASSERT_DOUBLE_EQ(zoomView->magnification(), 8.0);
    zoomView->perform(ZoomRequest::Command::zoomOut);
    zoomView->perform(ZoomRequest::Command::zoomOut);
    zoomView->perform(ZoomRequest::Command::zoomOut);
    ASSERT_DOUBLE_EQ(zoomView->controller().target(), 3.0);
    // The visible rectangle is read only once the zoom animation has ended, so it is the final
    // one.
    ASSERT_TRUE(waitUntil([&] { return !zoomView->isAnimating(); }));
    const QRectF visible = zoomView->visiblePhotoRect();

    // The held full decode has begun before it is released; the sharp image must then keep the 3×
    // zoom and the same visible part.
    ASSERT_TRUE(waitUntil([&] { return counted.fullDecodes().contains("turned.jpg"); }, 20000));
    counted.releaseFullDecodes();
    ASSERT_TRUE(waitUntil([&] { return view->loader().isFullResolution(); }, 20000));
    EXPECT_EQ(zoomView->image().size(), QSize(3000, 4000));
    EXPECT_DOUBLE_EQ(zoomView->magnification(), 3.0);
    EXPECT_EQ(zoomView->visiblePhotoRect(), visible);
}

TEST_F(LoupeViewTest, OverlaysAndTheInspectorColumnFollowTheirStoredSettings) {
    open(fivePhotos());
    library->setFocusedID(library->visibleItems().front().url);
    enterLoupe();
    ASSERT_TRUE(waitUntil([&] { return infoBar()->isVisible(); }, 20000));

    library->setShowsLoupeOverlays(false);  // H
    EXPECT_TRUE(waitUntil([&] { return !infoBar()->isVisible(); }));
    // Hiding the overlays is stored under "showsLoupeOverlays".
    EXPECT_EQ(defaults->boolValue("showsLoupeOverlays"), false);

    ASSERT_TRUE(view->inspectorColumn()->isVisible());
    EXPECT_TRUE(view->inspectorToggle(LibraryViewModel::InspectorTab::info)->isChecked());
    library->toggleInspector(LibraryViewModel::InspectorTab::info);  // I
    EXPECT_FALSE(view->inspectorColumn()->isVisible());
    EXPECT_FALSE(view->inspectorToggle(LibraryViewModel::InspectorTab::info)->isChecked());
    // Clicking the presets toggle opens the column on that tab and unchecks the info toggle.
    view->inspectorToggle(LibraryViewModel::InspectorTab::presets)->click();
    EXPECT_TRUE(view->inspectorColumn()->isVisible());
    EXPECT_EQ(library->inspectorTab(), LibraryViewModel::InspectorTab::presets);
    EXPECT_TRUE(view->inspectorToggle(LibraryViewModel::InspectorTab::presets)->isChecked());
    EXPECT_FALSE(view->inspectorToggle(LibraryViewModel::InspectorTab::info)->isChecked());
    EXPECT_NE(
        view->inspectorSlot(LibraryViewModel::InspectorTab::presets)->findChild<PresetInspector*>(),
        nullptr);

    // Dragging the column's edge all the way to the right shuts it.
    QSplitterHandle* handle = view->splitter()->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    // Press and release carry the left button as the event's button; moves carry none and report
    // the held buttons only through `buttons`, as Qt's mouse events require.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // 2000 px is further than the column can be wide, so the drag collapses it.
    send(QEvent::MouseMove, grip + QPoint(2000, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(2000, 0), Qt::NoButton);
    EXPECT_FALSE(library->showsInspector());
    EXPECT_FALSE(view->inspectorColumn()->isVisible());
    EXPECT_EQ(defaults->boolValue("showsInspector"), false);

    library->toggleInspector(LibraryViewModel::InspectorTab::info);
    EXPECT_TRUE(view->inspectorColumn()->isVisible());
    // Reopened after collapsing, the column comes back at least at its minimum width.
    EXPECT_GE(view->inspectorColumn()->width(), LoupeView::inspectorMinimumWidth);
}

TEST_F(LoupeViewTest, TheEditAndPresetsTogglesAreTintedWhileTheyAct) {
    open(fivePhotos());
    const QString focused = library->visibleItems().front().url;
    library->setFocusedID(focused);
    enterLoupe();
    auto accented = [&](LibraryViewModel::InspectorTab tab) {
        return view->inspectorToggle(tab)->property("accented").toBool();
    };
    EXPECT_FALSE(accented(LibraryViewModel::InspectorTab::edit));
    EXPECT_FALSE(accented(LibraryViewModel::InspectorTab::presets));

    LightAdjustments brighter;
    brighter.set(LightAdjustments::Slider::exposure, 0.5);
    // The adjustment applies only to the focused photo, so moving the focus to an unedited one
    // clears the tint.
    edits->setAdjustments(brighter, focused);
    EXPECT_TRUE(accented(LibraryViewModel::InspectorTab::edit));
    library->moveFocus(LibraryViewModel::MoveDirection::right);
    EXPECT_FALSE(accented(LibraryViewModel::InspectorTab::edit));

    // Picking the first built-in preset tints the presets toggle, and disabling presets clears the
    // tint.
    presets->setSelectedID(presets->builtInCategories().front().presets.front().id());
    EXPECT_TRUE(accented(LibraryViewModel::InspectorTab::presets));
    presets->setEnabled(false);
    EXPECT_FALSE(accented(LibraryViewModel::InspectorTab::presets));
}

TEST_F(LoupeViewTest, WithNoFocusedPhotoTheAreaIsEmpty) {
    open(fivePhotos());
    library->setFocusedID(std::nullopt);
    enterLoupe();
    // A short pause lets the view settle before the checks.
    spin(50);
    const QPoint at(100, 100);
    QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, at, view->imageArea()->mapToGlobal(at));
    QApplication::sendEvent(view->imageArea(), &menuRequest);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no photo, no menu";
    // With no focused photo, neither the spinner's page nor the zoom view may be the current page.
    EXPECT_NE(view->imageArea()->currentPage(), view->imageArea()->spinner()->parentWidget());
    EXPECT_NE(view->imageArea()->currentPage(), view->imageArea()->zoomView());
    EXPECT_FALSE(view->imageArea()->isInfoBarShown());
}

}  // namespace
