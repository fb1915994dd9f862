#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/DeleteSheet.h"
#include "windows/OpenboxSession.h"

// The sheets on a real X server with a window manager, which places a window itself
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

template <class Sheet>
Sheet* shownSheet(QWidget* window) {
    for (Sheet* sheet : window->findChildren<Sheet*>()) {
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

// A copy that cannot start says so in a sheet over its window, centred, as the delete sheet
// opens, each time. The job fails as soon as it is planned, at times while the window
// manager is still framing the sheet; it then went to the screen's corner.
TEST(SheetsOnOpenbox, SheetsOpenCentredOverTheirWindow) {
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

    const struct {
        const char* sheet;
        int tries;
        std::function<void()> open;
        std::function<QDialog*()> shown;
        const char* closingKey;
    } cases[] = {
        {"Couldn't Start Copy", 15, [] { xdotool({"key", "ctrl+Return"}); },
         [&]() -> QDialog* {
             return library.copyState().kind() == LibraryViewModel::CopyState::Kind::failed
                        ? shownSheet<CopySheet>(window)
                        : nullptr;
         },
         "Return"},
        {"delete", 3, [&] { library.requestDelete({library.items().constFirst()}); },
         [&] { return shownSheet<DeleteSheet>(window); }, "Escape"},
    };
    for (const auto& c : cases) {
        for (int attempt = 1; attempt <= c.tries; ++attempt) {
            SCOPED_TRACE(std::string(c.sheet) + " #" + std::to_string(attempt));
            c.open();
            QDialog* sheet = nullptr;
            ASSERT_TRUE(test::waitUntil([&] { return (sheet = c.shown()) != nullptr; }));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
            // The window manager may move it in steps; it must end over its window.
            test::waitUntil([] { return false; }, 300);
            const QPoint centre = window->frameGeometry().center();
            EXPECT_TRUE(test::waitUntil([&] {
                return (sheet->frameGeometry().center() - centre).manhattanLength() <= 40;
            })) << "centred at "
                << sheet->frameGeometry().center().x() << ","
                << sheet->frameGeometry().center().y() << ", not over " << centre.x() << ","
                << centre.y();
            xdotool({"key", c.closingKey});
            ASSERT_TRUE(test::waitUntil([&] { return c.shown() == nullptr; }));
        }
    }
}

}  // namespace
}  // namespace sorvela
