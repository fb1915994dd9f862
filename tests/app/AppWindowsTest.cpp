#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/shell/Environment.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/RootView.h"
#include "views/filterbar/SearchField.h"
#include "views/grid/PhotoGridView.h"
#include "views/grid/ThumbnailCellDelegate.h"
#include "views/grid/TileView.h"
#include "views/settings/SettingsView.h"
#include "views/support/SupportView.h"

namespace sorvela {
namespace {

using test::quietDesktop;

TEST(AppWindows, TheMenusComeInOrderWithTheAppMenuFirst) {
    SorvelaApp app(quietDesktop());
    auto* window = static_cast<MainWindow*>(app.openMainWindow());
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles, (QStringList{"Sorvela", "File", "Edit", "View", "Photo", "Help"}));
    EXPECT_EQ(app.menu().importPresetsAction()->shortcut(), QKeySequence("Ctrl+Shift+I"));
    EXPECT_EQ(app.menu().supportAction()->text(), QString::fromUtf8("Support Sorvela\u2026"));
    EXPECT_TRUE(app.menu().aboutAction()->isEnabled());
}

TEST(AppWindows, TwoMainWindowsShowTheSameLibrary) {
    QTemporaryDir folder;
    for (int i = 0; i < 3; ++i) {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("P%1.JPG").arg(i)), "JPEG"));
    }
    SorvelaApp app(quietDesktop());
    auto* first = static_cast<MainWindow*>(app.openMainWindow());
    app.menu().newWindowAction()->trigger();
    ASSERT_EQ(app.mainWindows().size(), 2);
    auto* second = app.mainWindows().last();
    EXPECT_NE(first, second);
    EXPECT_EQ(second->size(), QSize(SorvelaApp::initialWindowWidth, SorvelaApp::initialWindowHeight));

    app.library().setSourceURL(folder.path());
    ASSERT_TRUE(test::waitUntil([&] {
        return first->rootView()->detailState() == RootView::DetailState::content &&
               second->rootView()->detailState() == RootView::DetailState::content;
    }));
    EXPECT_EQ(first->windowTitle(), second->windowTitle());

    // Marking in the first window shows in the second one's menu.
    LibraryContentView* content = first->rootView()->contentView();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(content, &right);
    QKeyEvent mark(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(content, &mark);
    EXPECT_EQ(app.library().checkedIDs().size(), 1);
    QMenu* photoMenu = nullptr;
    for (QAction* menu : second->menuBar()->actions()) {
        if (menu->text() == "Photo") {
            photoMenu = menu->menu();
        }
    }
    ASSERT_NE(photoMenu, nullptr);
    EXPECT_EQ(photoMenu->actions().first()->text(), "Unmark for Copy");
    EXPECT_EQ(second->rootView()->contentView()->gridButton()->isEnabled(), true);
}

TEST(AppWindows, SingleWindowsOpenOnceAndComeForwardAgain) {
    SorvelaApp app(quietDesktop());
    app.openMainWindow();
    const QStringList identifiers{"shortcuts", "support", "settings"};
    for (const QString& id : identifiers) {
        SCOPED_TRACE(id.toStdString());
        app.environment().openWindow(id);
        QWidget* window = app.window(id);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        window->showMinimized();
        app.environment().openWindow(id);
        EXPECT_EQ(app.window(id), window);
    }
    EXPECT_EQ(app.window("shortcuts")->windowTitle(), "Keyboard Shortcuts");
    EXPECT_EQ(app.window("support")->windowTitle(), "Support Sorvela");
    int topLevelShortcuts = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        topLevelShortcuts += widget->windowTitle() == "Keyboard Shortcuts" && widget->isVisible();
    }
    EXPECT_EQ(topLevelShortcuts, 1);
    // A closed window is made afresh the next time.
    app.window("support")->close();
    ASSERT_TRUE(test::waitUntil([&] { return app.window("support") == nullptr; }));
    app.environment().openWindow("support");
    EXPECT_NE(app.window("support"), nullptr);
}

// A main window on a folder of three generated photos.
class OpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::writeColouredPhotos(folder.path(), 3));
        window = static_cast<MainWindow*>(app.openMainWindow());
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        app.library().setSourceURL(folder.path());
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->rootView()->detailState() == RootView::DetailState::content; }));
        content = window->rootView()->contentView();
        ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    }
    void TearDown() override { app.library().setSourceURL(std::nullopt); }

    QTemporaryDir folder;
    SorvelaApp app{quietDesktop()};
    MainWindow* window = nullptr;
    LibraryContentView* content = nullptr;
};

TEST_F(OpenFolder, TheQuestionMarkOpensTheShortcutsWindowOnceAndBringsItBack) {
    QKeyEvent question(QEvent::KeyPress, Qt::Key_Question, Qt::ShiftModifier, "?");
    QApplication::sendEvent(QApplication::focusWidget(), &question);
    QWidget* shortcuts = app.window("shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_TRUE(shortcuts->isVisible());
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    QApplication::sendEvent(QApplication::focusWidget(), &question);
    EXPECT_EQ(app.window("shortcuts"), shortcuts);
    app.menu().photoCommands().keyboardShortcutsAction()->trigger();
    EXPECT_EQ(app.window("shortcuts"), shortcuts);
}

TEST_F(OpenFolder, FindInTheSingleImageGoesToTheGridAndFocusesTheSearchField) {
    app.library().moveFocus(LibraryViewModel::MoveDirection::right);
    app.library().setViewMode(LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    EXPECT_FALSE(content->searchField()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(app.library().viewMode(), LibraryViewModel::ViewMode::grid);
    ASSERT_TRUE(test::waitUntil([&] { return content->searchField()->textField()->hasFocus(); }));
    EXPECT_TRUE(content->isSearchFocused());
    // Typing goes to the search, not to the photos; Escape hands the keys back.
    QTest::keyClicks(content->searchField()->textField(), "s");
    EXPECT_TRUE(app.library().checkedIDs().isEmpty());
    QTest::keyClick(content->searchField()->textField(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    EXPECT_EQ(app.library().searchText(), "");
}

TEST_F(OpenFolder, TheThumbnailInfoSwitchTakesEffectAtOnce) {
    app.environment().openWindow("settings");
    auto* settings = qobject_cast<SettingsView*>(app.window("settings"));
    ASSERT_NE(settings, nullptr);
    ThumbnailCellDelegate& cells = content->gridView()->tileView()->cellDelegate();
    EXPECT_TRUE(cells.showsInfoOverlay());
    settings->gridInfoToggle()->click();
    EXPECT_FALSE(cells.showsInfoOverlay());
    settings->gridInfoToggle()->click();
    EXPECT_TRUE(cells.showsInfoOverlay());
}

// A sheet closing hands the keys back to the photos, in the grid and in the loupe, so the
// next single-key command works without a click.
TEST_F(OpenFolder, TheKeysComeBackToThePhotosWhenASheetCloses) {
    for (auto mode : {LibraryViewModel::ViewMode::grid, LibraryViewModel::ViewMode::loupe}) {
        SCOPED_TRACE(mode == LibraryViewModel::ViewMode::grid ? "grid" : "loupe");
        app.library().setViewMode(mode);
        ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
        app.library().requestDeleteForFocused();
        QDialog* sheet = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            for (QDialog* each : window->findChildren<QDialog*>()) {
                if (each->isVisible()) {
                    sheet = each;
                }
            }
            return sheet != nullptr;
        }));
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !app.library().pendingDeletion().has_value(); }));
        EXPECT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
        EXPECT_EQ(QApplication::activeWindow(), window);
    }
}

}  // namespace
}  // namespace sorvela
