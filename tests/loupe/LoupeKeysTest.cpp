#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "loupe/LoupeFixtures.h"
#include "platform/TaskExecutor.h"
#include "shell/ShellFixture.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeView.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/ZoomCommands.h"

namespace sorvela {
namespace {

// The loupe as the window shows it, driven by the keys of the library's content view
// and the window's zoom commands.
class LoupeKeysTest : public test::ShellFixture {
protected:
    void SetUp() override {
        const QString folder = root.filePath("card");
        QDir().mkpath(folder);
        // One 4000 by 3000 JPEG copied four times gives five identical photos, photo1 to photo5.
        // That width keeps the fitted zoom in a 1400 by 900 window below 100%.
        test::writeJpeg(folder + "/photo1.jpg", 4000, 3000);
        for (int i = 2; i <= 5; ++i) {
            QFile::copy(folder + "/photo1.jpg", folder + QStringLiteral("/photo%1.jpg").arg(i));
        }
        open(folder);
        ASSERT_EQ(library->visibleItems().size(), 5);
        library->setFocusedID(library->visibleItems().front().url);
        // The zoom commands' actions go on the window so that their shortcuts, such as Ctrl+0
        // below, fire while the window is active.
        window.addActions(zoomCommands.actions());
        content = new LibraryContentView(*environment, window.addToolBar("Toolbar"), &window);
        window.setCentralWidget(content);
        window.resize(1400, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keys are sent to the focus widget, so the window must be active and the content view
        // focused before any test presses a key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    }

    void TearDown() override {
        delete content;
        TaskExecutor::shared().waitForDone();
        test::spin(20);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sends to whatever has focus at that moment rather than to the content view, so focus
        // that moves inside the loupe is followed; it fails the test when nothing has focus.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    LoupeInfoBar* infoBar() const {
        auto* loupe = content->findChild<LoupeView*>();
        // Returns null while no LoupeView exists under the content view. zoomText dereferences
        // this result unchecked, so call it only once the loupe is up.
        return loupe ? loupe->imageArea()->infoBar() : nullptr;
    }
    QString zoomText() const { return infoBar()->zoomLabel()->text(); }

    QMainWindow window;
    ZoomCommands zoomCommands{*library};
    LibraryContentView* content = nullptr;
};

TEST_F(LoupeKeysTest, RightThenSpaceShowsTheNextPhotoAndTheKeysZoomAndHide) {
    // Right moves the focus from photo1 to photo2 before Space opens the loupe, which is why the
    // name and 2 / 5 are checked below.
    press(Qt::Key_Right);
    press(Qt::Key_Space);
    ASSERT_EQ(library->viewMode(), LibraryViewModel::ViewMode::loupe);
    auto* loupe = content->findChild<LoupeView*>();
    ASSERT_NE(loupe, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return loupe->loader().isFullResolution(); }, 20000));
    // Fitted into the laid-out window, where a photo 4000 pixels wide fits below 100 %.
    ASSERT_TRUE(test::waitUntil([&] {
        return infoBar()->isVisible() && zoomText().startsWith("Fit (") &&
               zoomText() != "Fit (100%)";
    }, 20000));
    EXPECT_EQ(infoBar()->nameLabel()->text(), "photo2.jpg");
    EXPECT_EQ(infoBar()->positionLabel()->text(), "2 / 5");
    // The fit of the full-resolution image, not of the thumbnail shown before it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return content->findChild<LoupeView*>()->loader().isFullResolution(); }, 20000));
    // Kept only to print in the failure message of the fit check after Ctrl+0.
    const QString fit = zoomText();

    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    press(Qt::Key_Z);
    EXPECT_TRUE(test::waitUntil([&] { return zoomText() == "100%"; }, 20000));
    press(Qt::Key_0, Qt::ControlModifier);
    // Back to fit; the percentage may have moved with a late layout pass of the window.
    EXPECT_TRUE(test::waitUntil([&] { return zoomText().startsWith("Fit ("); }, 20000))
        << zoomText().toStdString() << " after " << fit.toStdString();

    press(Qt::Key_H);
    EXPECT_FALSE(library->showsLoupeOverlays());
    EXPECT_TRUE(test::waitUntil([&] { return !infoBar()->isVisible(); }));
    EXPECT_EQ(defaults.boolValue("showsLoupeOverlays"), false);

    ASSERT_TRUE(loupe->inspectorColumn()->isVisible());
    press(Qt::Key_I);
    EXPECT_FALSE(loupe->inspectorColumn()->isVisible());
    EXPECT_EQ(defaults.boolValue("showsInspector"), false);
}

}  // namespace
}  // namespace sorvela
