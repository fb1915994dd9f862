/*
 * Drives a shown ZoomableImageView with synthetic images and sent wheel and mouse events. It
 * checks three things: the zoomChanged reports, the painted pixels from grab(), and the photo
 * rectangle in view. display() takes an image and a photo size that may differ, for example a
 * 400x300 image standing for a 4000x3000 photo. Magnification and visiblePhotoRect are in photo
 * terms, so those tests depend on the photo size, not the image size.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSet>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/TestSupport.h"
#include "views/loupe/ZoomableImageView.h"

using namespace sorvela;
using sorvela::test::waitUntil;

namespace {

// Red top left, green top right, blue bottom left, yellow bottom right. Sampling the corners and
// the middle of a grab therefore shows where the image landed and at what scale.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const int w = width / 2;
    const int h = height / 2;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + w, y < h ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        std::fill(line + w, line + width, y < h ? qRgb(0, 255, 0) : qRgb(255, 255, 0));
    }
    return image;
}

// Alternating black and white single pixels. Any blending when the image is enlarged would add
// grey, so the set of colours shows whether pixels stay sharp.
QImage checkerboard(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
    }
    return image;
}

// Random opaque pixels, so that an exact comparison fails on any offset or rescaling.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xff000000u | (random->generate() & 0xffffffu);
        }
    }
    return image;
}

// Sends a vertical angle delta only, where 120 is one notch, and delivers it synchronously.
void sendWheel(QWidget* widget, QPointF at, int angleY, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

// Press and move carry the left button as held. Release holds no buttons, and a move has no
// triggering button.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class ZoomableImageViewTest : public testing::Test {
protected:
    // Each test gets a fresh 800x600 view that is shown so it lays out and paints. Only the latest
    // zoomChanged state is kept.
    void SetUp() override {
        view = std::make_unique<ZoomableImageView>();
        view->resize(800, 600);
        view->show();
        QObject::connect(view.get(), &ZoomableImageView::zoomChanged,
                         [this](ZoomState state) { reported = state; });
    }

    // Reports may arrive after later event processing, so this polls until the whole state,
    // percent and at-fit flag, matches.
    bool reportedPercent(int percent, bool atFit) {
        return waitUntil([&] { return reported == ZoomState{percent, atFit}; });
    }
    bool settled() {
        return waitUntil([&] { return !view->isAnimating(); });
    }

    std::unique_ptr<ZoomableImageView> view;
    std::optional<ZoomState> reported;
};

// 8000x6000 fits 800x600 at 0.1, so the quadrants fill the window and meet at (400, 300). For
// 8000x4000 the same fit gives 800x400 centred, leaving 100-pixel bands above and below. That is
// why y = 95 and y = 505 show the background while y = 102 is red.
TEST_F(ZoomableImageViewTest, FitsALargeImageWholeAndCentred) {
    view->display(quadrants(8000, 6000), QSize(8000, 6000));
    ASSERT_TRUE(reportedPercent(10, true));
    const QImage shown = view->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(800, 600));
    EXPECT_EQ(shown.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(797, 2), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(2, 597), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(797, 597), qRgb(255, 255, 0));
    EXPECT_EQ(shown.pixel(398, 298), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(402, 302), qRgb(255, 255, 0));

    // A wide photo: the same fit, bands above and below.
    view->display(quadrants(8000, 4000), QSize(8000, 4000));
    ASSERT_TRUE(waitUntil([&] { return view->hasReducedCopies(); }));
    const QImage wide = view->grab().toImage();
    const QRgb background = view->palette().color(view->backgroundRole()).rgb();
    EXPECT_EQ(wide.pixel(400, 95), background);
    EXPECT_EQ(wide.pixel(400, 505), background);
    EXPECT_EQ(wide.pixel(2, 102), qRgb(255, 0, 0));
    EXPECT_EQ(wide.pixel(797, 497), qRgb(255, 255, 0));
    EXPECT_EQ(view->visiblePhotoRect(), QRectF(0, 0, 8000, 4000));
}

// A 64x64 board in 200x200 fits at 1.0, because the fit never enlarges. Twenty notches would be
// e^3, which clamps to 8.0. The 1600x1200 noise fits at 0.5; toggling to 1.0 must then show
// exactly the source pixels of the visible rectangle.
TEST_F(ZoomableImageViewTest, ShowsSharpPixelsAbove100AndExactPixelsAt100) {
    view->resize(200, 200);
    const QImage board = checkerboard(64);
    view->display(board, board.size());
    ASSERT_TRUE(reportedPercent(100, true));
    sendWheel(view.get(), QPointF(100, 100), 120 * 20, Qt::ControlModifier);
    ASSERT_TRUE(reportedPercent(800, false));
    const QImage magnified = view->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < magnified.height(); ++y) {
        for (int x = 0; x < magnified.width(); ++x) {
            colours.insert(magnified.pixel(x, y));
        }
    }
    EXPECT_EQ(colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));

    view->resize(800, 600);
    const QImage pixels = noise(1600, 1200);
    view->display(pixels, pixels.size());
    ASSERT_TRUE(reportedPercent(50, true));
    view->perform(ZoomRequest::Command::toggle);
    ASSERT_TRUE(reportedPercent(100, false));
    ASSERT_TRUE(settled());
    const QRect visible = view->visiblePhotoRect().toRect();
    ASSERT_EQ(visible.size(), QSize(800, 600));
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), pixels.copy(visible));
}

// Each Ctrl wheel must keep the photo point under the pointer within one pixel, and must not
// animate. Alt also zooms, and 40 notches out clamp at the 0.2 fit. A plain wheel does not zoom.
TEST_F(ZoomableImageViewTest, CtrlWheelKeepsThePointUnderThePointer) {
    view->display(noise(400, 300), QSize(4000, 3000));
    ASSERT_TRUE(reportedPercent(20, true));
    const QPointF pointer(230, 170);
    const QPointF photoPoint = view->photoPointAt(pointer);
    for (int notch : {120, 120, 240, -120, 360}) {
        sendWheel(view.get(), pointer, notch, Qt::ControlModifier);
        const QPointF now = view->viewPointOf(photoPoint);
        EXPECT_LE(std::abs(now.x() - pointer.x()), 1.0) << view->magnification();
        EXPECT_LE(std::abs(now.y() - pointer.y()), 1.0) << view->magnification();
    }
    EXPECT_FALSE(view->isAnimating());

    // Never below the fit; a wheel without Ctrl or Alt pans instead of zooming.
    sendWheel(view.get(), pointer, -120 * 40, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(view->magnification(), 0.2);
    ASSERT_TRUE(reportedPercent(20, true));
    sendWheel(view.get(), pointer, 120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(view->magnification(), 0.2);
}

// A new image with the same photo size keeps both magnification and visible rectangle, and so does
// a zero photo size. A 3000x4000 photo refits to min(800/3000, 600/4000) = 0.15 and reports it.
TEST_F(ZoomableImageViewTest, ASharperImageOfTheSameSizeKeepsZoomAndScroll) {
    view->display(noise(400, 300), QSize(4000, 3000));
    ASSERT_TRUE(reportedPercent(20, true));
    view->toggleZoom(QPointF(600, 150));
    ASSERT_TRUE(reportedPercent(100, false));
    ASSERT_TRUE(settled());
    const QRectF visible = view->visiblePhotoRect();

    view->display(noise(4000, 3000), QSize(4000, 3000));
    EXPECT_DOUBLE_EQ(view->magnification(), 1.0);
    EXPECT_EQ(view->visiblePhotoRect(), visible);

    view->display(view->image(), QSize(0, 0));
    EXPECT_DOUBLE_EQ(view->magnification(), 1.0);

    view->display(view->image(), QSize(3000, 4000));
    EXPECT_DOUBLE_EQ(view->magnification(), 0.15);
    EXPECT_TRUE(reportedPercent(15, true));
}

// At the 0.5 fit, view point (200, 150) is photo point (400, 300). Zooming to 1.0 around it puts
// the view's top left at (200, 150). At 2.0, a drag of (-100, -50) moves the photo rectangle by
// (50, 25). A far drag stops at 1600 - 400 and 1200 - 300.
TEST_F(ZoomableImageViewTest, DragPansByDistanceOverMagnificationAndStopsAtTheEdges) {
    view->display(noise(1600, 1200), QSize(1600, 1200));
    ASSERT_TRUE(reportedPercent(50, true));
    sendMouse(view.get(), QEvent::MouseButtonPress, QPointF(400, 300));
    sendMouse(view.get(), QEvent::MouseMove, QPointF(300, 200));
    sendMouse(view.get(), QEvent::MouseButtonRelease, QPointF(300, 200));
    EXPECT_EQ(view->visiblePhotoRect(), QRectF(0, 0, 1600, 1200)) << "a fitted image does not pan";

    // A double-click at fit zooms to 100 % around the clicked point.
    sendMouse(view.get(), QEvent::MouseButtonDblClick, QPointF(200, 150));
    ASSERT_TRUE(reportedPercent(100, false));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->visiblePhotoRect(), QRectF(200, 150, 800, 600));

    // From 1.0 this lands near 2.1. The following zoom out steps down to the 2.0 stop.
    sendWheel(view.get(), QPointF(400, 300), 120 * 5, Qt::ControlModifier);  // e^0.75 ≈ 2.1
    view->perform(ZoomRequest::Command::zoomOut);
    ASSERT_TRUE(reportedPercent(200, false));
    ASSERT_TRUE(settled());
    const QRectF before = view->visiblePhotoRect();
    sendMouse(view.get(), QEvent::MouseButtonPress, QPointF(400, 300));
    sendMouse(view.get(), QEvent::MouseMove, QPointF(300, 250));
    EXPECT_EQ(view->visiblePhotoRect().topLeft(), before.topLeft() + QPointF(50, 25));
    sendMouse(view.get(), QEvent::MouseMove, QPointF(-5000, -5000));
    sendMouse(view.get(), QEvent::MouseButtonRelease, QPointF(-5000, -5000));
    EXPECT_EQ(view->visiblePhotoRect(), QRectF(1200, 900, 400, 300));
}

// The view is never shown and holds a null image. A 4000x3000 photo in 400x300 fits at 0.1. The
// pending serial 3 and a repeated 4 are ignored, and serial 4 steps to the 0.25 stop at once.
TEST(ZoomableImageViewRequests, CarriesOutOnlyNewSerials) {
    ZoomableImageView view(ZoomRequest{ZoomRequest::Command::zoomIn, 3});
    view.resize(400, 300);
    view.display(QImage(), QSize(4000, 3000));
    EXPECT_DOUBLE_EQ(view.magnification(), 0.1);
    view.setZoomRequest(ZoomRequest{ZoomRequest::Command::zoomIn, 3});
    EXPECT_DOUBLE_EQ(view.controller().target(), 0.1);
    view.setZoomRequest(ZoomRequest{ZoomRequest::Command::zoomIn, 4});
    EXPECT_DOUBLE_EQ(view.controller().target(), 0.25);
    EXPECT_DOUBLE_EQ(view.magnification(), 0.25) << "a hidden view moves at once";
    view.setZoomRequest(ZoomRequest{ZoomRequest::Command::zoomIn, 4});
    EXPECT_DOUBLE_EQ(view.controller().target(), 0.25);
}

}  // namespace
