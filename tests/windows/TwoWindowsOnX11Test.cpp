#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/filterbar/SearchField.h"
#include "views/shell/AboutPanel.h"
#include "views/shell/Environment.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/RootView.h"
#include "windows/OpenboxSession.h"

// Two main windows on a real X server with a window manager, so that which window is
// active, and where the keyboard goes, is decided as on a desktop. Keys and clicks are
// real input events (XTEST, through xdotool). Run as part of the suite, the first test
// starts an X server and openbox and runs this program again on them with only these
// tests selected; they skip everywhere else.

namespace sorvela {
namespace {

TEST(TwoWindowsOnX11, RunUnderAWindowManager) {
    if (test::onOpenbox()) {
        GTEST_SKIP() << "already under the window manager";
    }
    test::runUnderOpenbox({2400, 1000}, "OnOpenbox.*");
}

using test::quietDesktop;

class OnOpenbox : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::onOpenbox()) {
            GTEST_SKIP() << "runs under the window manager only";
        }
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test::writeColouredPhotos(folder.path(), 3));
        first = static_cast<MainWindow*>(app.openMainWindow());
        second = static_cast<MainWindow*>(app.openMainWindow());
        // Side by side, each as narrow as it goes.
        const int width = first->minimumWidth();
        first->setGeometry(20, 40, width, 560);
        second->setGeometry(60 + width, 40, width, 560);
        app.library().setSourceURL(folder.path());
        ASSERT_TRUE(test::waitUntil([&] { return content(first) && content(second); }, 20000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
        app.library().moveFocus(LibraryViewModel::MoveDirection::right);
        photo = *app.library().focusedID();
    }

    static LibraryContentView* content(MainWindow* window) {
        return window->rootView()->detailState() == RootView::DetailState::content
                   ? window->rootView()->contentView()
                   : nullptr;
    }
    static QLineEdit* searchField(MainWindow* window) {
        return content(window)->searchField()->textField();
    }

    // Real input through the X server; the app handles it as it comes.
    static void xdotool(const QStringList& arguments) {
        ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
        QTest::qWait(200);
    }
    static void activate(MainWindow* window) {
        xdotool({"windowactivate", "--sync", QString::number(window->winId())});
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, 10000));
    }
    static void click(QWidget* widget) {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click",
                 "1"});
    }
    bool isMarked() { return app.library().checkedIDs().contains(photo); }
    int rating() { return app.library().rating(photo).rawValue(); }

    QTemporaryDir folder;
    SorvelaApp app{quietDesktop()};
    MainWindow* first = nullptr;
    MainWindow* second = nullptr;
    QString photo;  // the focused one
};

TEST_F(OnOpenbox, EachWindowKeepsItsOwnKeys) {
    // A search typed in the first window.
    activate(first);
    click(searchField(first));
    ASSERT_TRUE(test::waitUntil([&] { return searchField(first)->hasFocus(); }));
    xdotool({"type", "--delay", "60", "P"});
    ASSERT_TRUE(test::waitUntil([&] { return app.library().searchText() == "P"; }));

    // The second window's keys are its photos'.
    activate(second);
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
    xdotool({"key", "s"});
    EXPECT_TRUE(test::waitUntil([&] { return isMarked(); }))
        << "S did not mark in the second window";
    xdotool({"key", "3"});
    EXPECT_TRUE(test::waitUntil([&] { return rating() == 3; }));

    // Find in the second window goes to its own search field, the search selected; what is
    // typed then is text.
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(test::waitUntil([&] { return searchField(second)->hasFocus(); }));
    xdotool({"type", "--delay", "60", "0s"});
    EXPECT_TRUE(test::waitUntil([&] { return app.library().searchText() == "0s"; }));
    EXPECT_TRUE(isMarked());
    EXPECT_EQ(rating(), 3);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));

    // Back in the first window the search it left open has the keys again.
    activate(first);
    ASSERT_TRUE(test::waitUntil([&] { return searchField(first)->hasFocus(); }));
    xdotool({"type", "--delay", "60", "1"});
    EXPECT_TRUE(test::waitUntil([&] { return app.library().searchText() == "1"; }));
    EXPECT_EQ(rating(), 3);

    // Closed while its search has the keys, it leaves the second window's keys working.
    xdotool({"key", "ctrl+w"});
    ASSERT_TRUE(test::waitUntil([&] { return app.mainWindows().size() == 1; }, 10000));
    activate(second);
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
    xdotool({"key", "s"});
    EXPECT_TRUE(test::waitUntil([&] { return !isMarked(); }));
}

// Opened from a main window, the auxiliary windows come up centred over it, and a new main
// window one step down from it, not where the window manager would put them (a corner).
TEST_F(OnOpenbox, WindowsOpenOverTheWindowTheyWereAskedFrom) {
    struct Case {
        const char* what;
        bool fromSecond;  // else from the first window
        std::function<void()> ask;
        std::function<QWidget*()> opened;
    };
    const auto key = [](const char* keys) { return [keys] { xdotool({"key", keys}); }; };
    const auto single = [this](const QString& identifier) {
        return [this, identifier] { return app.window(identifier); };
    };
    const QList<Case> cases{
        {"Settings", true, key("ctrl+comma"), single(WindowID::settings)},
        {"Keyboard Shortcuts", false, key("ctrl+slash"), single(WindowID::shortcuts)},
        {"Support", true, [this] { app.menu().supportAction()->trigger(); },
         single(WindowID::support)},
        {"About", true, [this] { app.menu().aboutAction()->trigger(); },
         [] { return AppInfo::aboutPanel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindow* origin = c.fromSecond ? second : first;
        activate(origin);
        c.ask();
        QWidget* window = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            window = c.opened();
            return window != nullptr && window->isVisible();
        }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QPoint centre = origin->frameGeometry().center();
        EXPECT_TRUE(test::waitUntil([&] {
            return (window->frameGeometry().center() - centre).manhattanLength() <= 4;
        })) << "centred at "
            << window->frameGeometry().center().x() << "," << window->frameGeometry().center().y()
            << ", not over " << centre.x() << "," << centre.y();
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return c.opened() == nullptr; }));
    }

    activate(first);
    xdotool({"key", "ctrl+n"});
    ASSERT_TRUE(test::waitUntil([&] { return app.mainWindows().size() == 3; }, 10000));
    MainWindow* third = app.mainWindows().last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third));
    const auto step = [&] {
        return third->frameGeometry().topLeft() - first->frameGeometry().topLeft();
    };
    EXPECT_TRUE(test::waitUntil([&] {
        return step().x() == step().y() && step().x() >= 20 && step().x() <= 60;
    })) << "opened "
        << step().x() << "," << step().y() << " from the window it was asked from";
}

}  // namespace
}  // namespace sorvela
