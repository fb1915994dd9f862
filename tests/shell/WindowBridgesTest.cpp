/*
 * Checks how windows are kept on screen and how the display's colour space is tracked.
 * `WindowFrameGuard::fitted` is tested as a pure geometry function, and then a guard on a real
 * oversized window is tested. The observer test first fills the shared thumbnail cache, then
 * applies colour spaces, checking which applies empty the cache and change the current display
 * space. The profile test checks that a screen with no published ICC profile maps to sRGB.
 */
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "bridges/ScreenColorSpaceObserver.h"
#include "bridges/WindowFrameGuard.h"
#include "platform/ScreenColorProfile.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "support/TestSupport.h"
#include "utilities/DisplayColorSpace.h"

namespace sorvela {
namespace {

TEST(WindowFrameGuard, FitsAFrameIntoTheAvailableArea) {
    const QRect available(0, 30, 1000, 700);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    // Frames shrink to at most the available size and then shift inside it. For example, 800,600
    // with size 500×400 must end by x 1000 and y 730, so it moves to 500,330. A frame 900 tall
    // shrinks to 700 and moves up to y 30 while its x stays.
    const Case cases[] = {
        {"inside stays", {100, 100, 500, 400}, {100, 100, 500, 400}},
        {"too large shrinks into place", {50, 50, 1280, 820}, {0, 30, 1000, 700}},
        {"left part off screen moves right", {-200, 100, 500, 400}, {0, 100, 500, 400}},
        {"top over the panel moves down", {100, 0, 500, 400}, {100, 30, 500, 400}},
        {"sticking out right and below moves in", {800, 600, 500, 400}, {500, 330, 500, 400}},
        {"too tall only at the bottom", {100, 200, 500, 900}, {100, 30, 500, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowFrameGuard::fitted(c.frame, available), c.expected);
    }
}

TEST(WindowFrameGuard, AWindowLargerThanTheScreenIsClampedOnceShown) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    QWidget window;
    new WindowFrameGuard(&window);
    // The window starts 40 pixels left of the available area and 500 by 300 larger than it.
    window.setGeometry(available.x() - 40, available.y(), available.width() + 500,
                       available.height() + 300);
    window.show();
    // Clamping happens after the window is shown, so the test waits for the frame to fit inside
    // the available area.
    ASSERT_TRUE(test::waitUntil([&] { return available.contains(window.frameGeometry()); }))
        << "frame stayed at " << window.frameGeometry().width() << "x"
        << window.frameGeometry().height();
    EXPECT_EQ(window.frameGeometry().size(), available.size());
}

TEST(ScreenColorSpaceObserver, EmptiesTheImageCachesOnlyWhenTheDisplaySpaceChanges) {
    QTemporaryDir folder;
    const QString photo = folder.filePath("photo.jpg");
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    ASSERT_TRUE(picture.save(photo, "JPEG"));
    // This requests a 256-pixel thumbnail, waits for it to finish and reports whether it is now in
    // the cache.
    const auto loadThumbnail = [&] {
        auto future = ThumbnailService::shared().thumbnail(photo, 256);
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        return !ThumbnailService::shared().cachedThumbnail(photo, 256).isNull();
    };
    const QColorSpace original = DisplayColorSpace::current();
    ASSERT_TRUE(loadThumbnail());

    // Applying the space already in use returns false and keeps cached thumbnails.
    EXPECT_FALSE(ScreenColorSpaceObserver::apply(original));
    EXPECT_FALSE(ThumbnailService::shared().cachedThumbnail(photo, 256).isNull());

    // A different space returns true, empties the cache and becomes the current display space.
    EXPECT_TRUE(ScreenColorSpaceObserver::apply(QColorSpace(QColorSpace::DisplayP3)));
    EXPECT_TRUE(ThumbnailService::shared().cachedThumbnail(photo, 256).isNull());
    EXPECT_EQ(DisplayColorSpace::current(), QColorSpace(QColorSpace::DisplayP3));

    ASSERT_TRUE(loadThumbnail());
    // Switching back is also a change, so it empties the cache again and restores the original
    // space for later tests.
    EXPECT_TRUE(ScreenColorSpaceObserver::apply(original));
    EXPECT_TRUE(ThumbnailService::shared().cachedThumbnail(photo, 256).isNull());
}

TEST(ScreenColorSpaceObserver, AScreenWithoutAPublishedProfileIsSRgb) {
    // Off X11 (and on an X server without a colour manager) nothing is published.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the offscreen platform";
    }
    EXPECT_TRUE(ScreenColorProfile::iccProfile(QGuiApplication::primaryScreen()).isEmpty());
    EXPECT_EQ(ScreenColorProfile::colorSpace(QGuiApplication::primaryScreen()),
              QColorSpace(QColorSpace::SRgb));
    // Screen 0 uses the bare property name, while other screens add their index as a suffix, for
    // example `_2`.
    EXPECT_EQ(ScreenColorProfile::propertyName(0), "_ICC_PROFILE");
    EXPECT_EQ(ScreenColorProfile::propertyName(2), "_ICC_PROFILE_2");
}

}  // namespace
}  // namespace sorvela
