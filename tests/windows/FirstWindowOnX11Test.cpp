#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "windows/OpenboxSession.h"

// The first main window on laptop screens, framed by a real window manager: its title bar
// and borders are only known once the window is on screen. Run as part of the suite, the
// first test starts an X server of each size with openbox and runs this program again on
// it with only these tests selected; they skip everywhere else.

namespace sorvela {
namespace {

TEST(FirstWindowOnX11, RunsOnLaptopScreensUnderAWindowManager) {
    if (test::onOpenbox()) {
        GTEST_SKIP() << "already under the window manager";
    }
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 768)}) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        test::runUnderOpenbox(screen, "FirstWindowOnOpenbox.*");
    }
}

std::string describe(const QRect& rect) {
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y())
        .toStdString();
}

TEST(FirstWindowOnOpenbox, ItsWholeFrameStaysOnTheScreen) {
    if (!test::onOpenbox()) {
        GTEST_SKIP() << "runs under the window manager only";
    }
    SorvelaApp app{test::quietDesktop()};
    QWidget* window = app.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    const auto isFramed = [&] { return window->frameGeometry() != window->geometry(); };
    // Once framed, the frame is moved in and stays there.
    const auto staysInside = [&] {
        return test::waitUntil(
                   [&] { return isFramed() && available.contains(window->frameGeometry()); },
                   10000) &&
               !test::waitUntil([&] { return !available.contains(window->frameGeometry()); }, 1000);
    };
    EXPECT_TRUE(staysInside()) << "the frame is " << describe(window->frameGeometry())
                               << ", the screen " << describe(available);

    // Maximising fits any window; the frame it is restored to must fit too.
    const QRect normal = window->geometry();
    window->showMaximized();
    ASSERT_TRUE(test::waitUntil([&] { return window->geometry() != normal; }));
    test::waitUntil([] { return false; }, 1000);  // the window manager may move it in steps
    const QRect maximised = window->geometry();
    window->showNormal();
    ASSERT_TRUE(test::waitUntil([&] { return window->geometry() != maximised; }));
    EXPECT_TRUE(staysInside()) << "after un-maximising, the frame is "
                               << describe(window->frameGeometry()) << ", the screen "
                               << describe(available);
}

}  // namespace
}  // namespace sorvela
