/*
 * Drives a full app instance through its windows: menu bar order, two main windows sharing one
 * library, single-instance auxiliary windows, close shortcuts, and keyboard focus hand-offs. The
 * `OpenFolder` fixture opens a main window on three generated photos and waits for content and key
 * focus before each test. Most checks poll with `test::waitUntil` because window activation, focus
 * and view switches settle through the event loop.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "utilities/AppInfo.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/filterbar/SearchField.h"
#include "views/grid/PhotoGridView.h"
#include "views/grid/ThumbnailCellDelegate.h"
#include "views/grid/TileView.h"
#include "views/loupe/LoupeView.h"
#include "views/settings/SettingsView.h"
#include "views/shell/AboutPanel.h"
#include "views/shell/ClipboardCommands.h"
#include "views/shell/Environment.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/RootView.h"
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
    // The application menu comes first in the menu bar and Help comes last.
    EXPECT_EQ(titles, (QStringList{"Sorvela", "File", "Edit", "View", "Photo", "Help"}));
    EXPECT_EQ(app.menu().importPresetsAction()->shortcut(), QKeySequence("Ctrl+Shift+I"));
    // The support item ends in a real ellipsis character, not three dots.
    EXPECT_EQ(app.menu().supportAction()->text(), QString::fromUtf8("Support Sorvela\u2026"));
    EXPECT_TRUE(app.menu().aboutAction()->isEnabled());
}

TEST(AppWindows, TwoMainWindowsShowTheSameLibrary) {
    QTemporaryDir folder;
    for (int i = 0; i < 3; ++i) {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Three 32×32 JPEGs named P0 to P2 give the library something to list.
        ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("P%1.JPG").arg(i)), "JPEG"));
    }
    SorvelaApp app(quietDesktop());
    auto* first = static_cast<MainWindow*>(app.openMainWindow());
    // The New Window action adds a second window to the same app rather than a second app.
    app.menu().newWindowAction()->trigger();
    ASSERT_EQ(app.mainWindows().size(), 2);
    auto* second = app.mainWindows().last();
    EXPECT_NE(first, second);
    EXPECT_EQ(second->size(), QSize(SorvelaApp::initialWindowWidth, SorvelaApp::initialWindowHeight));

    // The source is set once on the shared library and both windows are expected to follow it.
    app.library().setSourceURL(folder.path());
    ASSERT_TRUE(test::waitUntil([&] {
        return first->rootView()->detailState() == RootView::DetailState::content &&
               second->rootView()->detailState() == RootView::DetailState::content;
    }));
    EXPECT_EQ(first->windowTitle(), second->windowTitle());

    // Marking in the first window shows in the second one's menu.
    LibraryContentView* content = first->rootView()->contentView();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // Right moves the focus to a photo, and the "s" key then marks it. The shared library's
    // checked set therefore has one entry.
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
    // The second window's Photo menu already offers to unmark, which shows that its menu reads the
    // shared library state.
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
        // Minimising first means the second open must bring back the existing window rather than
        // build a new one.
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
    // Counts visible top-level windows with that title, proving repeated opens left exactly one.
    EXPECT_EQ(topLevelShortcuts, 1);
    // A closed window is made afresh the next time.
    app.window("support")->close();
    // After closing, the app's entry for the window must become null, so the next open builds a
    // new one.
    ASSERT_TRUE(test::waitUntil([&] { return app.window("support") == nullptr; }));
    app.environment().openWindow("support");
    EXPECT_NE(app.window("support"), nullptr);
}

TEST(AppWindows, TheOtherWindowsCloseWithCtrlWAndTheShortcutsAlsoWithEscape) {
    SorvelaApp app(quietDesktop());
    QWidget* main = app.openMainWindow();
    const auto open = [&app](const QString& id) -> QWidget* {
        // The about panel is reached through `showAbout` and `AppInfo`, not through the window
        // registry used for the others.
        if (id == "about") {
            app.environment().showAbout();
            return AppInfo::aboutPanel();
        }
        app.environment().openWindow(id);
        return app.window(id);
    };
    struct Case {
        QString window;
        QKeyCombination keys;
    };
    const QList<Case> cases{{"settings", Qt::CTRL | Qt::Key_W},
                            {"shortcuts", Qt::CTRL | Qt::Key_W},
                            {"shortcuts", QKeyCombination(Qt::Key_Escape)},
                            {"support", Qt::CTRL | Qt::Key_W},
                            {"about", Qt::CTRL | Qt::Key_W}};
    for (const Case& c : cases) {
        SCOPED_TRACE((c.window + " " + QKeySequence(c.keys).toString()).toStdString());
        // QPointer turns null when the window is destroyed, which is what the wait below detects.
        const QPointer<QWidget> window = open(c.window);
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The key goes to the focused child if there is one, so the shortcut must work from
        // wherever focus sits in the window.
        QWidget* focused = window->focusWidget() ? window->focusWidget() : window.data();
        QTest::keyClick(focused, c.keys.key(), c.keys.keyboardModifiers());
        // Each closes for good, and alone: the main window's own Ctrl+W stays with it.
        EXPECT_TRUE(test::waitUntil([&] { return window == nullptr; }));
        EXPECT_TRUE(main->isVisible());
    }
}

// A main window on a folder of three generated photos.
class OpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Waits for the app to show content and for the photos to hold key focus, so each test
        // starts from the state a user sees after picking a folder.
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
    // Clearing the source lets the library let go of the folder before the app and then the
    // temporary folder are destroyed, which happens in reverse member order.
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
    // Key focus has to be back on the photos before the second "?" is sent, or it would go to the
    // shortcuts window.
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    QApplication::sendEvent(QApplication::focusWidget(), &question);
    EXPECT_EQ(app.window("shortcuts"), shortcuts);
    // The menu item must reuse the same window that the key opened.
    app.menu().photoCommands().keyboardShortcutsAction()->trigger();
    EXPECT_EQ(app.window("shortcuts"), shortcuts);
}

TEST_F(OpenFolder, FindInTheSingleImageGoesToTheGridAndFocusesTheSearchField) {
    app.library().moveFocus(LibraryViewModel::MoveDirection::right);
    app.library().setViewMode(LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    // The search field is hidden in the loupe, so Ctrl+F has to switch to the grid first.
    EXPECT_FALSE(content->searchField()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(app.library().viewMode(), LibraryViewModel::ViewMode::grid);
    ASSERT_TRUE(test::waitUntil([&] { return content->searchField()->textField()->hasFocus(); }));
    EXPECT_TRUE(content->isSearchFocused());
    // Typing goes to the search, not to the photos; Escape hands the keys back.
    QTest::keyClicks(content->searchField()->textField(), "s");
    // The "s" went into the field instead of marking a photo, so nothing is checked.
    EXPECT_TRUE(app.library().checkedIDs().isEmpty());
    QTest::keyClick(content->searchField()->textField(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    // Escape leaves the search text empty as well as returning key focus.
    EXPECT_EQ(app.library().searchText(), "");
}

TEST_F(OpenFolder, TheThumbnailInfoSwitchTakesEffectAtOnce) {
    app.environment().openWindow("settings");
    auto* settings = qobject_cast<SettingsView*>(app.window("settings"));
    ASSERT_NE(settings, nullptr);
    ThumbnailCellDelegate& cells = content->gridView()->tileView()->cellDelegate();
    // The toggle takes effect on the live cell delegate with no reload, and two clicks restore the
    // starting state.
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
        // Asks to delete the focused photo, which opens a confirmation dialog in the window.
        app.library().requestDeleteForFocused();
        QDialog* sheet = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            // Takes the visible dialog among the window's children as the sheet.
            for (QDialog* each : window->findChildren<QDialog*>()) {
                if (each->isVisible()) {
                    sheet = each;
                }
            }
            return sheet != nullptr;
        }));
        QTest::keyClick(sheet, Qt::Key_Escape);
        // A cancelled sheet clears the pending deletion; only after that is focus checked.
        ASSERT_TRUE(test::waitUntil([&] { return !app.library().pendingDeletion().has_value(); }));
        EXPECT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
        EXPECT_EQ(QApplication::activeWindow(), window);
    }
}

// Edit ▸ Cut, Copy, Paste, Delete and Select All work in the focused text field, and on
// nothing else: while the photos hold the keys they are disabled.
TEST_F(OpenFolder, TheEditMenuActsOnTheFocusedTextFieldOnly) {
    QMenu* edit = nullptr;
    QList<QKeySequence> shortcuts;
    // Walks every menu and submenu and gathers each action's shortcuts. Actions without shortcuts
    // add nothing.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            shortcuts << action->shortcuts();
            if (action->menu() != nullptr) {
                collect(action->menu());
            }
        }
    };
    for (QAction* menu : window->menuBar()->actions()) {
        collect(menu->menu());
        if (menu->text() == "Edit") {
            edit = menu->menu();
        }
    }
    ASSERT_NE(edit, nullptr);
    QStringList titles;
    for (QAction* action : edit->actions()) {
        // An em dash marks separators, so the expected list can show where they fall.
        titles << (action->isSeparator() ? "—" : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Cut", "Copy", "Paste", "Delete", "Select All", "—",
                                   "Find File Names"}));
    // The platform's keys, none of them taken twice.
    ClipboardCommands& clipboard = app.menu().clipboardCommands();
    EXPECT_EQ(clipboard.copyAction()->shortcut(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(clipboard.pasteAction()->shortcut(), QKeySequence("Ctrl+V"));
    // A set the same size as the list means no key sequence is bound twice across all menus.
    EXPECT_EQ(QSet<QKeySequence>(shortcuts.begin(), shortcuts.end()).size(), shortcuts.size());

    // The photos hold the keys: nothing to act on.
    app.library().moveFocus(LibraryViewModel::MoveDirection::right);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    QGuiApplication::clipboard()->setText("P1");
    // The actions refresh their enabled state when the menu is about to show, so the test emits
    // that signal itself instead of opening the menu.
    emit edit->aboutToShow();
    for (QAction* action : clipboard.actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // With the photos focused, Ctrl+V must not reach the search field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(app.library().searchText(), "");

    // In the search field.
    QLineEdit* field = content->searchField()->textField();
    app.menu().photoCommands().findAction()->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    emit edit->aboutToShow();
    // Paste is enabled because the clipboard holds "P1", while copy and select-all have nothing to
    // act on in an empty field.
    EXPECT_TRUE(clipboard.pasteAction()->isEnabled());
    EXPECT_FALSE(clipboard.copyAction()->isEnabled());       // nothing selected
    EXPECT_FALSE(clipboard.selectAllAction()->isEnabled());  // nothing to select
    clipboard.pasteAction()->trigger();
    EXPECT_EQ(app.library().searchText(), "P1");
    EXPECT_TRUE(clipboard.selectAllAction()->isEnabled());
    clipboard.selectAllAction()->trigger();
    EXPECT_EQ(field->selectedText(), "P1");
    EXPECT_TRUE(clipboard.cutAction()->isEnabled());
    // Clearing the clipboard first shows that the "P1" read afterwards was written by Cut.
    QGuiApplication::clipboard()->clear();
    clipboard.cutAction()->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "P1");
    clipboard.pasteAction()->trigger();
    clipboard.selectAllAction()->trigger();
    clipboard.deleteAction()->trigger();
    EXPECT_EQ(field->text(), "");
    // Delete is disabled again once the field is empty.
    EXPECT_FALSE(clipboard.deleteAction()->isEnabled());

    // An empty clipboard leaves nothing to paste.
    QGuiApplication::clipboard()->clear();
    emit edit->aboutToShow();
    EXPECT_FALSE(clipboard.pasteAction()->isEnabled());
}

// The Info, Edit and Presets toggles sit in the window's toolbar while the single image is
// shown, and act as the keys I, E and P do.
TEST_F(OpenFolder, TheInspectorTogglesSitInTheWindowToolbarWithTheSingleImage) {
    auto* toolbar = window->findChild<QToolBar*>("mainToolbar");
    ASSERT_NE(toolbar, nullptr);
    // Finds a visible toolbar button by accessible name. Hidden ones count as absent, which is how
    // the grid-mode checks see no toggles.
    auto toggle = [&](const QString& name) -> QToolButton* {
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            if (button->accessibleName() == name && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    };
    EXPECT_EQ(toggle("Info"), nullptr);

    app.library().moveFocus(LibraryViewModel::MoveDirection::right);
    app.library().setViewMode(LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return toggle("Presets") != nullptr; }));
    ASSERT_TRUE(toggle("Info") && toggle("Edit"));
    EXPECT_EQ(toggle("Presets")->toolTip(), "Show / hide presets (P)");
    auto* loupe = qobject_cast<LoupeView*>(content->currentView());
    ASSERT_NE(loupe, nullptr);
    // The loupe's toggle for the Presets tab is the same widget as the toolbar button, not a copy.
    EXPECT_EQ(loupe->inspectorToggle(LibraryViewModel::InspectorTab::presets), toggle("Presets"));

    // The settings are shared with the test programs running beside this one, which may
    // have left the presets open.
    app.library().setInspectorTab(LibraryViewModel::InspectorTab::info);
    // Starting from the Info tab makes the click switch tabs and open the inspector, rather than
    // closing presets that earlier runs left open.
    toggle("Presets")->click();
    EXPECT_TRUE(app.library().showsInspector());
    EXPECT_EQ(app.library().inspectorTab(), LibraryViewModel::InspectorTab::presets);
    EXPECT_TRUE(toggle("Presets")->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    // Pressing P while the presets are shown hides the inspector, and the toolbar button follows
    // the change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
    EXPECT_FALSE(app.library().showsInspector());
    EXPECT_FALSE(toggle("Presets")->isChecked());

    app.library().setViewMode(LibraryViewModel::ViewMode::grid);
    EXPECT_TRUE(test::waitUntil([&] { return toggle("Info") == nullptr; }));

    // A window closed while the single image shows takes its toggles with it.
    app.library().setViewMode(LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return toggle("Info") != nullptr; }));
    // Closing with the toggles still visible has to tear the window down completely, leaving the
    // app with no main windows.
    window->close();
    EXPECT_TRUE(test::waitUntil([&] { return app.mainWindows().isEmpty(); }));
}

}  // namespace
}  // namespace sorvela
