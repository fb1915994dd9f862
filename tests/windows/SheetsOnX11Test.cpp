#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/sheets/CopySheet.h"
#include "windows/OpenboxSession.h"

// The copy sheet on a real X server with a window manager, which places a window itself
// unless the app says where. Run as part of the suite, the first test starts an X server of
// each size with openbox and runs this program again on it with only these tests selected;
// they skip everywhere else.

namespace sorvela {
namespace {

TEST(SheetsOnX11, RunOnLaptopScreensUnderAWindowManager) {
    if (test::onOpenbox()) {
        GTEST_SKIP() << "already under the window manager";
    }
    for (const QSize screen : {QSize(1366, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        test::runUnderOpenbox(screen, "SheetsOnOpenbox.*");
    }
}

CopySheet* shownCopySheet(QWidget* window) {
    for (CopySheet* sheet : window->findChildren<CopySheet*>()) {
        if (sheet->isVisible()) {
            return sheet;
        }
    }
    return nullptr;
}

// Real keys through the X server; the app handles them as they come.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// A copy that cannot start says so in a sheet over its window, like every other sheet,
// each time. The job fails as soon as it is planned, at times while the window manager is
// still framing the sheet; it then went to the screen's corner.
TEST(SheetsOnOpenbox, ACopyThatCannotStartIsToldOverItsWindow) {
    if (!test::onOpenbox()) {
        GTEST_SKIP() << "runs under the window manager only";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(test::writeColouredPhotos(folder.path(), 2));
    SorvelaApp app{test::quietDesktop()};
    LibraryViewModel& library = app.library();
    auto* window = static_cast<MainWindow*>(app.openMainWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    library.setSourceURL(folder.path());
    ASSERT_TRUE(test::waitUntil([&] { return library.items().size() == 2; }, 20000));
    library.toggleChecked(library.items().constFirst().url);
    library.setCopyDestination(folder.filePath("inside"));
    xdotool({"windowactivate", "--sync", QString::number(window->winId())});
    for (int attempt = 1; attempt <= 15; ++attempt) {
        SCOPED_TRACE(attempt);
        xdotool({"key", "ctrl+Return"});
        CopySheet* sheet = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            sheet = shownCopySheet(window);
            return sheet != nullptr && library.copyState().kind() ==
                                           LibraryViewModel::CopyState::Kind::failed;
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // The window manager may move it in steps; it must end over its window.
        test::waitUntil([] { return false; }, 300);
        const QPoint centre = window->frameGeometry().center();
        EXPECT_TRUE(test::waitUntil([&] {
            return (sheet->frameGeometry().center() - centre).manhattanLength() <= 60;
        })) << "centred at "
            << sheet->frameGeometry().center().x() << "," << sheet->frameGeometry().center().y()
            << ", not over " << centre.x() << "," << centre.y();
        xdotool({"key", "Return"});
        ASSERT_TRUE(test::waitUntil([&] { return shownCopySheet(window) == nullptr; }));
    }
}

}  // namespace
}  // namespace sorvela
