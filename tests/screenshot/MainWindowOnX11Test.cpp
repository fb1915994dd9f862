/*
 * Runs the main window and the display colour handling against a real X server. RunsUnderXvfb
 * starts this test binary again under xvfb-run with SORVELA_XVFB_CHILD set, and the OnX11 fixture
 * skips each of its tests unless that variable is present. In the child, one test publishes an ICC
 * profile on the root window and waits for the display colour space to follow it. The other opens
 * the main window on a folder of test photos, saves a screenshot and checks that the photo area is
 * not blank.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>

#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "bridges/ScreenColorSpaceObserver.h"
#include "platform/ScreenColorProfile.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "utilities/DisplayColorSpace.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/RootView.h"

// These tests need a real X server. Run as part of the suite, the first test starts this
// program again under Xvfb with only the X11 tests selected; they skip everywhere else.

namespace sorvela {
namespace {

// The variable exists only in the environment the parent hands to its child.
bool onXvfb() { return qEnvironmentVariableIsSet("SORVELA_XVFB_CHILD"); }

QString screenshotFolder() {
    // Screenshots go one level above the test binary's folder.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../screenshots");
}

TEST(MainWindowOnX11, RunsUnderXvfb) {
    if (onXvfb()) {
        GTEST_SKIP() << "already under Xvfb";
    }
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SORVELA_XVFB_CHILD", "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // -a picks a free display number, -s gives the server one 1600x1000 screen at 24-bit depth,
    // and the filter runs only the OnX11 tests in the child.
    child.start(xvfbRun, {"-a", "-s", "-screen 0 1600x1000x24", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=OnX11.*"});
    // Waits at most 240000 ms, four minutes, for the whole child run.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: the child's own summary must report that its tests
    // passed. The output is echoed so the child's results show in this run's log.
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    std::cout << output.toStdString();
}

xcb_connection_t* x11() {
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native != nullptr ? native->connection() : nullptr;
}

void setRootProperty(const QByteArray& name, const QByteArray& value) {
    xcb_connection_t* connection = x11();
    // The property goes on the first screen's root window.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, name.size(), name.constData()), nullptr);
    ASSERT_NE(atom, nullptr);
    // An empty value removes the property instead of writing a zero-length one.
    if (value.isEmpty()) {
        xcb_delete_property(connection, root, atom->atom);
    } else {
        // Format 8 stores the profile as value.size() raw bytes.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL,
                            8, value.size(), value.constData());
    }
    // xcb replies are allocated with malloc and belong to the caller.
    std::free(atom);
    // Requests are buffered until flushed, so the change reaches the server only here.
    xcb_flush(connection);
}

class OnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onXvfb()) {
            GTEST_SKIP() << "runs under Xvfb only";
        }
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
};

TEST_F(OnX11, TheDisplayProfilePublishedOnTheRootWindowBecomesTheDisplaySpace) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Before any profile is published, the screen's colour space is sRGB.
    EXPECT_EQ(ScreenColorProfile::colorSpace(screen), QColorSpace(QColorSpace::SRgb));

    QWidget window;
    new ScreenColorSpaceObserver(&window);
    window.show();
    // The spy is connected before the property changes, so no notification is missed.
    QSignalSpy changes(&ScreenProfileWatcher::shared(), &ScreenProfileWatcher::profileChanged);
    const QColorSpace wide(QColorSpace::DisplayP3);
    setRootProperty("_ICC_PROFILE", wide.iccProfile());
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(ScreenColorProfile::colorSpace(screen), wide);
    EXPECT_TRUE(test::waitUntil([&] { return DisplayColorSpace::current() == wide; }));

    setRootProperty("_ICC_PROFILE", {});
    EXPECT_TRUE(test::waitUntil(
        [&] { return DisplayColorSpace::current() == QColorSpace(QColorSpace::SRgb); }));
}

TEST_F(OnX11, TheMainWindowShowsAFolderOfRealPhotos) {
    QString photos;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera", photos);
    UserDefaults::standard().setValue("lastSource", photos);
    LibraryDesktop desktop;
    // An empty, ready list of volumes keeps the app from listing the real machine's volumes.
    desktop.listVolumes = [] { return QtFuture::makeReadyFuture(QList<VolumeInfo>{}); };
    SorvelaApp app(desktop);
    auto* window = static_cast<MainWindow*>(app.openMainWindow());
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->rootView()->detailState() == RootView::DetailState::content; }, 20000));
    EXPECT_EQ(window->rootView()->windowTitleText(), "camera");
    // Give the thumbnails time to arrive and be painted.
    test::waitUntil([] { return false; }, 4000);

    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + "/main-window.png";
    ASSERT_TRUE(shot.save(path));
    std::cout << "screenshot: " << QFileInfo(path).absoluteFilePath().toStdString() << "\n";

    // Neither blank nor a placeholder: the photo area holds many colours.
    const QWidget* content = window->rootView()->contentView();
    const QRect photoArea(content->mapTo(window, QPoint(0, 0)), content->size());
    QSet<QRgb> colours;
    const QImage area = shot.copy(photoArea);
    for (int y = 0; y < area.height(); y += 3) {
        for (int x = 0; x < area.width(); x += 3) {
            // Masking with 0xF0F0F0 keeps the top four bits of each channel, so nearby shades
            // merge, and sampling every third pixel limits the work. At most 16 × 16 × 16 = 4096
            // buckets exist, and more than 200 are required.
            colours.insert(area.pixel(x, y) & 0xF0F0F0);
        }
    }
    EXPECT_GT(colours.size(), 200) << "the photo area looks blank; see " << path.toStdString();
    UserDefaults::standard().remove("lastSource");
}

}  // namespace
}  // namespace sorvela
