/*
 * Checks keyboard routing between several main windows of one app on one library. Shortcuts such
 * as Ctrl+F, S and the digit keys act only in the active window, and a text field focused in one
 * window takes keys only there. The fixture writes three photos, opens two windows, focuses a
 * photo and activates the first window. Helpers press keys on QApplication::focusWidget(), as the
 * real keyboard does, and read whether the editing menu items are enabled. All windows read the
 * one library, so marks, ratings, mode and search text set through one are seen by all.
 */
#include <QApplication>
#include <QImage>
#include <QLineEdit>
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
#include "views/inspectors/AdjustmentSlider.h"
#include "views/presets/PresetSearchField.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/RootView.h"

namespace sorvela {
namespace {

using test::quietDesktop;

// Two main windows of the app on one folder. Keys go where the keyboard sends them: to
// the focus widget of the active window.
class TwoWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::writeColouredPhotos(folder.path(), 3));
        // Both windows come from the same app, so both show the one library whose source is set
        // next.
        first = static_cast<MainWindow*>(app.openMainWindow());
        second = static_cast<MainWindow*>(app.openMainWindow());
        library().setSourceURL(folder.path());
        // Both must reach the content state, where content() returns a view, before anything
        // dereferences it.
        ASSERT_TRUE(test::waitUntil([&] { return content(first) && content(second); }));
        // Moving focus right leaves a focused photo; its ID is what the tests mark and rate.
        library().moveFocus(LibraryViewModel::MoveDirection::right);
        photo = *library().focusedID();
        activate(first);
    }
    void TearDown() override { library().setSourceURL(std::nullopt); }

    LibraryViewModel& library() { return app.library(); }
    PhotoCommands& commands() { return app.menu().photoCommands(); }
    static LibraryContentView* content(MainWindow* window) {
        // Returns null until the root view shows content, so waits poll with it, and helpers that
        // dereference it need that state first.
        return window->rootView()->detailState() == RootView::DetailState::content
                   ? window->rootView()->contentView()
                   : nullptr;
    }
    static QLineEdit* searchField(MainWindow* window) {
        return content(window)->searchField()->textField();
    }

    // Waits for activation and for some focus widget, since press() and type() send to whichever
    // widget has focus.
    void activate(MainWindow* window) {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // Marked means being in the library's checked set; the tests toggle it with S.
    bool isMarked() { return library().checkedIDs().contains(photo); }
    // The items whose shortcuts are editing keys, as the menus show them now.
    bool editingItemsEnabled() {
        // Both must be enabled; while a text field holds the keys they are disabled, which the
        // tests poll for.
        return commands().copyMarkedAction()->isEnabled() && commands().deleteAction()->isEnabled();
    }

    QTemporaryDir folder;
    SorvelaApp app{quietDesktop()};
    MainWindow* first = nullptr;
    MainWindow* second = nullptr;
    QString photo;  // the focused one
};

TEST_F(TwoWindows, FindGoesToTheSearchOfTheWindowItWasGivenIn) {
    activate(second);
    // Loupe is set between two waits so that Ctrl+F is pressed while the content view holds the
    // keys in loupe mode.
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
    library().setViewMode(LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return searchField(second)->hasFocus(); }));
    // Ctrl+F from loupe switches back to grid, where the search field is.
    EXPECT_EQ(library().viewMode(), LibraryViewModel::ViewMode::grid);
    EXPECT_NE(first->focusWidget(), searchField(first));

    // What is typed next is a search, not marks and ratings.
    type("s3");
    // Without the field holding the keys, s and 3 would have marked the photo and rated it 3.
    EXPECT_EQ(library().searchText(), "s3");
    EXPECT_TRUE(library().checkedIDs().isEmpty());
    EXPECT_EQ(library().rating(photo).rawValue(), 0);
    // Escape hands the keys back to the content view.
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
}

TEST_F(TwoWindows, ASearchOpenInOneWindowLeavesTheOtherWindowsKeysAlone) {
    // Marked first, so an S reaching the second window's photos shows as unmarking it.
    library().toggleChecked(photo);
    searchField(first)->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(content(first)->isSearchFocused());
    // With a search focused, the editing items are disabled.
    ASSERT_TRUE(test::waitUntil([&] { return !editingItemsEnabled(); }));

    activate(second);
    EXPECT_TRUE(content(first)->isSearchFocused()) << "the search waits for its window";
    EXPECT_FALSE(content(second)->isSearchFocused());
    ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
    EXPECT_TRUE(test::waitUntil([&] { return editingItemsEnabled(); }));
    // Toggles the mark off, proving the key went to the photos and not to the first window's
    // search.
    press(Qt::Key_S);
    EXPECT_FALSE(isMarked());
    press(Qt::Key_4);
    EXPECT_EQ(library().rating(photo).rawValue(), 4);

    // Back in the first window the search has the keys again.
    activate(first);
    // Reactivating the first window gives focus back to its search.
    ASSERT_TRUE(test::waitUntil([&] { return searchField(first)->hasFocus(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !editingItemsEnabled(); }));
    type("s");
    // The search was empty, so a lone "s" shows the key went to the field.
    EXPECT_EQ(library().searchText(), "s");
    // Still unmarked: the S was typed into the field, not applied to the photo.
    EXPECT_FALSE(isMarked());
}

// Each text field that takes the keys (the file-name search, the preset search, a light
// slider's number) holds them for its own window only, and a window closed while one of
// its fields holds them leaves the other windows' keys and menus working.
TEST_F(TwoWindows, EveryTextFieldHoldsOnlyItsOwnWindowsKeysAndGoesWithIt) {
    // Answers the visible preset search's line edit, or null while none is shown.
    const auto presetSearch = [](MainWindow* window) -> QLineEdit* {
        for (auto* field : window->findChildren<PresetSearchField*>()) {
            if (field->isVisible()) {
                return field->lineEdit();
            }
        }
        return nullptr;
    };
    // beginTyping opens the exposure slider's number field; it runs on every call, so each poll
    // reopens it.
    const auto exposureNumber = [](MainWindow* window) -> QLineEdit* {
        for (auto* slider : window->findChildren<AdjustmentSlider*>()) {
            if (slider->isVisible() && slider->slider() == LightAdjustments::Slider::exposure) {
                slider->beginTyping();
                return slider->valueField();
            }
        }
        return nullptr;
    };
    // Each case gives the mode and inspector tab where its field shows, and a function that
    // focuses the field and returns it, or null while it is not there.
    struct Case {
        const char* name;
        LibraryViewModel::ViewMode mode;
        LibraryViewModel::InspectorTab tab;
        std::function<QLineEdit*(MainWindow*)> focus;
    };
    const Case cases[] = {
        {"file-name search", LibraryViewModel::ViewMode::grid, LibraryViewModel::InspectorTab::info,
         [](MainWindow* window) {
             searchField(window)->setFocus(Qt::MouseFocusReason);
             return searchField(window);
         }},
        {"preset search", LibraryViewModel::ViewMode::loupe, LibraryViewModel::InspectorTab::presets,
         [&](MainWindow* window) {
             QLineEdit* field = presetSearch(window);
             if (field != nullptr) {
                 field->setFocus(Qt::MouseFocusReason);  // a focus not clicked for goes back
                 field->setFocus(Qt::MouseFocusReason);
             }
             return field;
         }},
        {"exposure number", LibraryViewModel::ViewMode::loupe, LibraryViewModel::InspectorTab::edit,
         exposureNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh third window per case, closed at the end of the case, so each starts with no
        // field holding keys.
        MainWindow* window = static_cast<MainWindow*>(app.openMainWindow());
        ASSERT_TRUE(test::waitUntil([&] { return content(window) != nullptr; }));
        // Mode and tab go on the shared library, so the other windows change with them.
        library().setViewMode(c.mode);
        library().setInspectorTab(c.tab);
        library().setShowsInspector(true);
        activate(window);
        QLineEdit* field = nullptr;
        // Polled, because the field may not exist until the inspector shows it.
        ASSERT_TRUE(test::waitUntil([&] { return (field = c.focus(window)) != nullptr; }));
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        EXPECT_TRUE(content(window)->isSearchFocused());
        EXPECT_FALSE(editingItemsEnabled());

        activate(second);
        EXPECT_FALSE(content(second)->isSearchFocused());
        ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
        // Whatever the mark was, one S must flip it.
        const bool wasMarked = isMarked();
        press(Qt::Key_S);
        EXPECT_NE(isMarked(), wasMarked) << "the other window's keys are its photos'";

        // Closed while its field holds the keys: the rest carry on.
        activate(window);
        ASSERT_TRUE(test::waitUntil([&] { return (field = c.focus(window)) != nullptr; }));
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        EXPECT_TRUE(content(window)->isSearchFocused());
        // Closed while its field has focus; the wait below checks the app no longer lists the
        // window.
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return !app.mainWindows().contains(window); }));
        activate(second);
        ASSERT_TRUE(test::waitUntil([&] { return content(second)->hasKeyFocus(); }));
        // The delete item enabled again shows the closed window's field no longer holds the keys.
        EXPECT_TRUE(test::waitUntil([&] { return commands().deleteAction()->isEnabled(); }));
        press(Qt::Key_S);
        // The second S flips the mark back, so it equals the value before the first press.
        EXPECT_EQ(isMarked(), wasMarked);
    }
}

}  // namespace
}  // namespace sorvela
