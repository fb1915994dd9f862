/*
 * Checks that the photo and zoom menu commands enable themselves, change their labels and act on
 * the library according to focus, marks, copied edits and the shared search-focus hold. The
 * fixture's base class is built before these members, so `commands` and `zoom` attach to a live
 * environment and library. `SetUp` then opens eight generated JPEGs. Each test changes library
 * state and reads an action's enabled flag or text, or triggers an action. It then checks the
 * library or the fixture's record of desktop calls such as `shownFiles`.
 */
#include <QAction>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "models/LightAdjustments.h"
#include "views/common/SearchFocus.h"
#include "views/grid/GridStatusBar.h"
#include "views/sheets/CopyButton.h"
#include "views/shell/KeyboardShortcutsView.h"
#include "views/shell/PhotoCommands.h"
#include "views/shell/ZoomCommands.h"

namespace sorvela {
namespace {

class MenuCommandsTest : public test::ShellFixture {
protected:
    void SetUp() override {
        // Eight photos make indexes 0 to 7 valid for `url()`. A fatal failure here stops gtest
        // from running the test body.
        open(photoFolder(8));
        ASSERT_EQ(library->visibleItems().size(), 8);
    }
    // Tests pick photos by position in the visible list, so each index names the same photo until
    // the list is rescanned.
    QString url(int index) const { return library->visibleItems().at(index).url; }

    PhotoCommands commands{*environment};
    ZoomCommands zoom{*library};
};

// Only find and the shortcut card stay enabled with nothing focused. Every zoom action is disabled
// as well.
TEST_F(MenuCommandsTest, WithoutAFocusedPhotoOnlyTheGeneralCommandsAreEnabled) {
    library->setFocusedID(std::nullopt);
    EXPECT_FALSE(commands.markAction()->isEnabled());
    EXPECT_FALSE(commands.ratingMenu()->menuAction()->isEnabled());
    EXPECT_FALSE(commands.copyEditsAction()->isEnabled());
    EXPECT_FALSE(commands.pasteEditsAction()->isEnabled());
    EXPECT_FALSE(commands.showInFileManagerAction()->isEnabled());
    EXPECT_FALSE(commands.deleteAction()->isEnabled());
    EXPECT_FALSE(commands.copyMarkedAction()->isEnabled());
    EXPECT_FALSE(commands.clearMarksAction()->isEnabled());
    EXPECT_FALSE(commands.toggleViewAction()->isEnabled());
    EXPECT_TRUE(commands.findAction()->isEnabled());
    EXPECT_TRUE(commands.keyboardShortcutsAction()->isEnabled());
    EXPECT_EQ(commands.findAction()->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(commands.keyboardShortcutsAction()->shortcut(), QKeySequence("Ctrl+/"));
    EXPECT_EQ(commands.showInFileManagerAction()->text(), "Show in File Manager");
    for (QAction* action : zoom.actions()) {
        EXPECT_FALSE(action->isEnabled());
    }
}

TEST_F(MenuCommandsTest, WhileASearchFieldHasFocusTheTypingKeysAreLeftToIt) {
    library->setFocusedID(url(0));
    library->toggleChecked(url(1));
    // A copied set of default adjustments is enough to give paste something to paste.
    edits.setCopiedAdjustments(LightAdjustments());
    EXPECT_TRUE(commands.copyEditsAction()->isEnabled());
    EXPECT_TRUE(commands.pasteEditsAction()->isEnabled());
    EXPECT_TRUE(commands.copyMarkedAction()->isEnabled());
    EXPECT_TRUE(commands.deleteAction()->isEnabled());

    // The field sits in a shown window that is made active and waited for, so the hold is set on a
    // field in an active window.
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // While the hold is on, copy, paste, copy-marked and delete turn off, since their shortcuts
    // are keys a text field uses. Commands without such keys stay on.
    SearchFocus::shared().setHeld(field, true);
    EXPECT_FALSE(commands.copyEditsAction()->isEnabled());
    EXPECT_FALSE(commands.pasteEditsAction()->isEnabled());
    EXPECT_FALSE(commands.copyMarkedAction()->isEnabled());
    EXPECT_FALSE(commands.deleteAction()->isEnabled());
    EXPECT_TRUE(commands.markAction()->isEnabled());
    EXPECT_TRUE(commands.ratingMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(commands.clearMarksAction()->isEnabled());
    EXPECT_TRUE(commands.showInFileManagerAction()->isEnabled());
}

// Photo 2 is focused and is one of the five marked photos (0, 2, 4, 5, 7), so paste is labelled
// for five. Show in File Manager makes one call carrying all five paths.
TEST_F(MenuCommandsTest, WithFiveMarksIncludingTheFocusedPhotoTheyActOnAllFive) {
    edits.setCopiedAdjustments(LightAdjustments());
    library->setFocusedID(url(2));
    EXPECT_EQ(commands.pasteEditsAction()->text(), "Paste Edits");
    EXPECT_EQ(commands.markAction()->text(), "Mark for Copy");
    for (int i : {0, 2, 4, 5, 7}) {
        library->toggleChecked(url(i));
    }
    EXPECT_EQ(commands.pasteEditsAction()->text(), "Paste Edits to 5 Photos");
    EXPECT_EQ(commands.markAction()->text(), "Unmark for Copy");
    commands.showInFileManagerAction()->trigger();
    ASSERT_EQ(shownFiles.size(), 1);
    EXPECT_EQ(shownFiles[0].size(), 5);

    library->setFocusedID(url(3));  // not marked: acts on itself alone
    EXPECT_EQ(commands.pasteEditsAction()->text(), "Paste Edits");
    // Clearing empties the marks, and with none left the clear action disables itself.
    commands.clearMarksAction()->trigger();
    EXPECT_TRUE(library->checkedIDs().isEmpty());
    EXPECT_FALSE(commands.clearMarksAction()->isEnabled());
}

TEST_F(MenuCommandsTest, RatingItemsAndViewTogglesActOnTheLibrary) {
    library->setFocusedID(url(1));
    const QList<QAction*> ratings = commands.ratingActions();
    // There are six items, "None" then one to five stars, so the item at index 3 sets rating 3 and
    // index 0 sets 0.
    ASSERT_EQ(ratings.size(), 6);
    EXPECT_EQ(ratings[0]->text(), "None");
    EXPECT_EQ(ratings[3]->text(), QString::fromUtf8("\u2605\u2605\u2605"));
    ratings[3]->trigger();
    EXPECT_EQ(library->rating(url(1)).rawValue(), 3);
    ratings[0]->trigger();
    EXPECT_EQ(library->rating(url(1)).rawValue(), 0);

    // In the grid the inspector actions are off. After the toggle they turn on together with the
    // zoom actions, and the label flips to "Show Grid".
    EXPECT_EQ(commands.toggleViewAction()->text(), "Show Single Image");
    for (QAction* action : commands.inspectorActions()) {
        EXPECT_FALSE(action->isEnabled());
    }
    commands.toggleViewAction()->trigger();
    EXPECT_EQ(commands.toggleViewAction()->text(), "Show Grid");
    for (QAction* action : commands.inspectorActions() + zoom.actions()) {
        EXPECT_TRUE(action->isEnabled());
    }
    // The first zoom action is zoom in, and triggering it leaves a pending zoom request on the
    // library.
    zoom.actions()[0]->trigger();
    ASSERT_TRUE(library->zoomRequest().has_value());
    EXPECT_EQ(library->zoomRequest()->command, ZoomRequest::Command::zoomIn);
}

TEST_F(MenuCommandsTest, AFocusedVideoCannotGiveItsEdits) {
    // A fake `.MOV` beside the JPEGs is enough for the rescan to list a ninth item. The wait needs
    // both the scan to end and the count to reach 9.
    test::writeFile(QFileInfo(url(0)).absolutePath() + "/CLIP.MOV", "not really a movie");
    library->rescan();
    ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning() && library->items().size() == 9; }));
    const auto video = std::find_if(library->visibleItems().begin(), library->visibleItems().end(),
                                    [](const PhotoItem& item) { return item.url.endsWith(".MOV"); });
    ASSERT_NE(video, library->visibleItems().end());
    edits.setCopiedAdjustments(LightAdjustments());
    library->setFocusedID(video->url);
    // A focused video can still receive pasted edits, but it has none to copy.
    EXPECT_FALSE(commands.copyEditsAction()->isEnabled());
    EXPECT_TRUE(commands.pasteEditsAction()->isEnabled());
}

// A text that names keys names them as the menus do, so a hint and the menu beside it
// agree; none uses another desktop's key symbols.
TEST_F(MenuCommandsTest, TextsNameTheKeysAsTheMenusDo) {
    // `NativeText` formats shortcuts the way menus show them, so the expected names match the menu
    // items.
    const auto keys = [](QAction* action) {
        return action->shortcut().toString(QKeySequence::NativeText);
    };
    // Each keyboard-card row is keyed by its description. `QHash::insert` replaces, so a repeated
    // description keeps its last row.
    QHash<QString, QString> card;
    for (const auto& group : KeyboardShortcutsView::groups()) {
        for (const auto& row : group.rows) {
            card.insert(row.action, row.keys);
        }
    }
    // Focusing and marking photo 0 makes the copy button read "Copy 1 marked…".
    library->setFocusedID(url(0));
    library->toggleChecked(url(0));
    CopyButton copyButton(*library, presets, edits);
    GridStatusBar statusBar;
    statusBar.setCounts({8, 8, 1, 1000, std::nullopt});
    QString statusTips;
    // All status-bar label tooltips are joined into one string, so a single `contains` check
    // covers whichever label holds the hint.
    for (const QLabel* label : statusBar.findChildren<QLabel*>()) {
        statusTips += label->toolTip();
    }

    const struct {
        QString text;
        QString names;
    } cases[] = {
        {card["Search file names"], keys(commands.findAction())},
        {card["Copy marked files"], keys(commands.copyMarkedAction())},
        {card["Delete (all marked, if this photo is marked)"], keys(commands.deleteAction())},
        {card["Copy / paste edits"],
         keys(commands.copyEditsAction()) + "  " + keys(commands.pasteEditsAction())},
        {card["Mark / unmark for copy"], "S  Return"},
        {card["Mark every photo up to this one"], "Shift-click"},
        {card["Zoom around the pointer"], "Ctrl- or Alt-scroll"},
        {copyButton.text(), "Copy 1 marked…  " + keys(commands.copyMarkedAction())},
        {copyButton.help(), "(" + keys(commands.copyMarkedAction()) + ")"},
        {statusTips, "Shift-click a photo"},
    };
    // Each text must name its keys and must contain none of the listed symbol glyphs.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.text.contains(c.names)) << c.text.toStdString();
        EXPECT_FALSE(c.text.contains(QRegularExpression("[⇧⌫↩⏎⌘⌥]"))) << c.text.toStdString();
    }
    // These pin what `NativeText` produces for the two shortcuts on this platform.
    EXPECT_EQ(keys(commands.copyMarkedAction()), "Ctrl+Return");
    EXPECT_EQ(keys(commands.deleteAction()), "Ctrl+Backspace");
}

}  // namespace
}  // namespace sorvela
