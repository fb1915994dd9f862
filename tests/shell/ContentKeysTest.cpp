/*
 * Drives the library content view with key events sent the way the keyboard would send them. The
 * content view sits in a main window beside a toolbar search field, over a ten-photo library. Each
 * test starts with nothing focused and checks how arrows, marking, rating, Space and Escape, and
 * the question mark change the library's state. Other tests check that keys typed into the search
 * field never act on photos, and that the toolbar's view and share controls follow the focus. The
 * last test opens the share menu repeatedly and counts live menus to show that none pile up.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "support/MenuProbe.h"
#include "views/common/SearchFocus.h"
#include "views/loupe/LoupeView.h"
#include "views/sheets/CopyButton.h"
#include "views/shell/LibraryContentView.h"

namespace sorvela {
namespace {

class ContentKeysTest : public test::ShellFixture {
protected:
    void SetUp() override {
        // Ten photos leave room for the arrow moves below to stay inside the grid.
        open(photoFolder(10));
        ASSERT_EQ(library->visibleItems().size(), 10);
        auto* toolbar = window.addToolBar("Toolbar");
        searchField = new QLineEdit(toolbar);
        toolbar->addWidget(searchField);
        content = new LibraryContentView(*environment, toolbar, &window);
        window.setCentralWidget(content);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The view must hold the key focus before any press, since press sends to whichever widget
        // has it.
        ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
        // Cleared after the view is shown, so each test's first arrow lands on photo 0.
        library->setFocusedID(std::nullopt);  // start with nothing focused
    }

    // Sends a press to whatever has the keyboard focus, as the keyboard would.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
               bool autoRepeat = false) {
        // Fails the test when no widget has the focus, rather than sending the key nowhere.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // Press and release are both sent, so no key is left down between calls. autoRepeat marks
        // the pair as a held key repeating.
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &up);
    }

    // -1 stands for no focused photo, so it can be compared with the indexes the tests expect.
    qsizetype focusIndex() const { return library->focusedIndex().value_or(-1); }
    QString url(int index) const { return library->visibleItems().at(index).url; }

    QMainWindow window;
    QLineEdit* searchField = nullptr;
    LibraryContentView* content = nullptr;
};

TEST_F(ContentKeysTest, ArrowsMoveTheFocusAndKeepMovingWhileHeld) {
    press(Qt::Key_Right);
    EXPECT_EQ(focusIndex(), 0);  // nothing focused: any arrow focuses the first photo
    press(Qt::Key_Right);
    EXPECT_EQ(focusIndex(), 1);
    for (int i = 0; i < 3; ++i) {
        // Three repeats move three more steps, from 1 to 4, so a held arrow keeps moving.
        press(Qt::Key_Right, Qt::NoModifier, {}, true);
    }
    EXPECT_EQ(focusIndex(), 4);
    // Up and down move by the grid's row.
    const int columns = std::max(library->columnCount(), 1);
    press(Qt::Key_Up, Qt::ShiftModifier);  // Shift alone does not count
    // With 3 columns, Up goes from 4 to 1. When a row is wider than 4, there is no row above and
    // the focus stays at 4.
    EXPECT_EQ(focusIndex(), columns <= 4 ? 4 - columns : 4);
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    EXPECT_EQ(focusIndex(), 3);
}

TEST_F(ContentKeysTest, MarksOnceWhileHeldAndIgnoresCommandChords) {
    press(Qt::Key_Right);
    // S with the focus on photo 0 marks it.
    press(Qt::Key_S, Qt::NoModifier, "s");
    EXPECT_TRUE(library->checkedIDs().contains(url(0)));
    // Held repeats of S do not toggle the mark off again.
    press(Qt::Key_S, Qt::NoModifier, "s", true);
    press(Qt::Key_S, Qt::NoModifier, "s", true);
    EXPECT_TRUE(library->checkedIDs().contains(url(0)));
    // Control and Alt chords are ignored, so the count stays at one.
    press(Qt::Key_S, Qt::ControlModifier, "\x13");
    press(Qt::Key_S, Qt::AltModifier, "s");
    EXPECT_EQ(library->checkedIDs().size(), 1);
    // Shift+S clears every mark; Return then leaves one photo marked again.
    press(Qt::Key_S, Qt::ShiftModifier, "S");
    EXPECT_TRUE(library->checkedIDs().isEmpty());
    press(Qt::Key_Return);
    EXPECT_EQ(library->checkedIDs().size(), 1);
}

TEST_F(ContentKeysTest, DigitsRateFromZeroToFiveOnly) {
    press(Qt::Key_Right);
    press(Qt::Key_3, Qt::NoModifier, "3");
    EXPECT_EQ(library->rating(url(0)).rawValue(), 3);
    // 7 is out of range and changes nothing; the held 5 below is ignored too, and 0 resets the
    // rating.
    press(Qt::Key_7, Qt::NoModifier, "7");
    EXPECT_EQ(library->rating(url(0)).rawValue(), 3);
    press(Qt::Key_5, Qt::NoModifier, "5", true);  // held keys act once, on the first press
    EXPECT_EQ(library->rating(url(0)).rawValue(), 3);
    press(Qt::Key_0, Qt::NoModifier, "0");
    EXPECT_EQ(library->rating(url(0)).rawValue(), 0);
}

TEST_F(ContentKeysTest, SpaceOpensTheSingleImageAndEscapeReturns) {
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(library->viewMode(), LibraryViewModel::ViewMode::grid);  // nothing focused yet
    press(Qt::Key_Right);
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(library->viewMode(), LibraryViewModel::ViewMode::loupe);
    // Entering the single image swaps the view, so the test waits for the key focus to come back
    // before pressing.
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    press(Qt::Key_Down);  // in the single image, down is the next photo
    EXPECT_EQ(focusIndex(), 1);
    press(Qt::Key_I, Qt::NoModifier, "i");
    EXPECT_FALSE(library->showsInspector());
    // A QPointer turns null once the loupe is deleted, which lets the test see the view discarded
    // after leaving.
    QPointer<LoupeView> loupe = qobject_cast<LoupeView*>(content->currentView());
    ASSERT_NE(loupe, nullptr);
    EXPECT_NE(loupe->copyButtonSlot()->findChild<CopyButton*>(), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(library->viewMode(), LibraryViewModel::ViewMode::grid);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    press(Qt::Key_I, Qt::NoModifier, "i");  // loupe letters mean nothing in the grid
    EXPECT_FALSE(library->showsInspector());
    // The single image starts afresh each time it is entered.
    EXPECT_TRUE(test::waitUntil([&] { return loupe == nullptr; }));
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_NE(qobject_cast<LoupeView*>(content->currentView()), nullptr);
}

TEST_F(ContentKeysTest, NothingTypedIntoASearchFieldIsACommand) {
    press(Qt::Key_Right);
    searchField->setFocus();
    // Marks the search as holding the keys, so the content view must leave them alone.
    SearchFocus::shared().setHeld(searchField, true);
    QTest::keyClicks(searchField, "s3");
    QTest::keyClick(searchField, Qt::Key_Right);
    // Neither the typed s and 3 nor Right reached the photo commands: no mark, no rating, and the
    // focus is still on photo 0.
    EXPECT_TRUE(library->checkedIDs().isEmpty());
    EXPECT_EQ(library->rating(url(0)).rawValue(), 0);
    EXPECT_EQ(focusIndex(), 0);
    SearchFocus::shared().setHeld(searchField, false);
    // Releasing the search hands the key focus back to the content view.
    EXPECT_TRUE(content->hasKeyFocus());
}

TEST_F(ContentKeysTest, QuestionMarkAsksForTheShortcutsWindow) {
    press(Qt::Key_Question, Qt::ShiftModifier, "?");
    // The request only shows up in the fixture's openedWindows list.
    EXPECT_EQ(openedWindows, QStringList{"shortcuts"});
}

TEST_F(ContentKeysTest, ArrowsStillWorkAfterClickingTheViewModeControl) {
    press(Qt::Key_Right);
    ASSERT_TRUE(content->loupeButton()->isEnabled());
    // The click could leave the keyboard focus on the button. The wait shows the content view
    // takes it back, so the next arrow moves photos.
    QTest::mouseClick(content->loupeButton(), Qt::LeftButton);
    EXPECT_EQ(library->viewMode(), LibraryViewModel::ViewMode::loupe);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    press(Qt::Key_Right);
    EXPECT_EQ(focusIndex(), 1);
    QTest::mouseClick(content->gridButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return content->hasKeyFocus(); }));
    press(Qt::Key_Right);
    EXPECT_EQ(focusIndex(), 2);
}

TEST_F(ContentKeysTest, TheToolbarControlsFollowTheFocus) {
    // With nothing focused, the loupe and share buttons start disabled.
    EXPECT_FALSE(content->loupeButton()->isEnabled());
    EXPECT_FALSE(content->shareButton()->isEnabled());
    EXPECT_EQ(content->shareButton()->toolTip(),
              "Share the selected photo, or all marked photos if it is marked");
    press(Qt::Key_Right);
    EXPECT_TRUE(content->loupeButton()->isEnabled());
    EXPECT_TRUE(content->shareButton()->isEnabled());
    EXPECT_TRUE(content->gridButton()->isChecked());
}

// The toolbar's Share menu is filled for the focused photo each time it opens; what the
// last opening made, submenus included, goes.
TEST_F(ContentKeysTest, TheShareMenuLeavesNoSubmenusBehindWhenItOpensAgain) {
    press(Qt::Key_Right);
    QMenu& menu = *content->shareButton()->menu();
    // Opens the share menu and, while it is open, the submenu of its first entry.
    const auto openBoth = [&] {
        test::openAndClose(menu, [&] {
            ASSERT_FALSE(menu.actions().isEmpty());
            QMenu* originals = menu.actions().first()->menu();
            ASSERT_NE(originals, nullptr);
            EXPECT_EQ(originals->title(), "Share Original");
            test::openAndClose(*originals);
        });
    };
    openBoth();
    // Counted after the first opening, so the menus one opening makes are part of the baseline;
    // ten more openings must add none.
    const qsizetype menus = test::liveMenuCount();
    for (int opening = 0; opening < 10; ++opening) {
        openBoth();
    }
    EXPECT_EQ(test::liveMenuCount(), menus);
}

}  // namespace
}  // namespace sorvela
