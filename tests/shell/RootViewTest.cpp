/*
 * Shows `RootView` inside a real `QMainWindow` over the fixture's models and checks what it puts
 * on screen. This covers placeholders, window titles, alert and sheet dialogs, sidebar sections
 * and row menus, footer buttons and card rows. `show()` builds the view with a toolbar, makes it
 * the central widget, sizes the window and shows it. Coming on screen refreshes the volumes. Tests
 * then change library state or send mouse and key events, and read the view's accessors. The
 * fixture's desktop counts folder panels, shown files and opened windows for the tests to compare.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QContextMenuEvent>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "support/OwnVolumes.h"
#include "support/TemporaryMount.h"
#include "views/common/AlertDialog.h"
#include "views/common/EmptyStateView.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/RootView.h"
#include "views/shell/SourceSidebar.h"
#include "views/shell/VolumeRow.h"

namespace sorvela {
namespace {

class RootViewTest : public test::ShellFixture {
protected:
    // The view is parented to the window and needs the toolbar at construction. Showing the window
    // is what starts the first volume refresh, so settings and volume lists must be in place
    // before this call.
    RootView* show() {
        auto* toolbar = window.addToolBar("Toolbar");
        auto* root = new RootView(*environment, toolbar, &window);
        window.setCentralWidget(root);
        window.resize(1000, 700);
        window.show();
        return root;
    }

    // This member belongs to the derived class, so it is destroyed before the fixture's models,
    // and the view never outlives the library it reads.
    QMainWindow window;
};

TEST_F(RootViewTest, WithoutASourceInvitesToOpenAFolder) {
    RootView* root = show();
    // With no `lastSource` setting and no volumes, the view starts in the no-source state.
    EXPECT_EQ(root->detailState(), RootView::DetailState::noSource);
    EmptyStateView* placeholder = root->placeholder(RootView::DetailState::noSource);
    ASSERT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->title(), "No Source Selected");
    EXPECT_EQ(placeholder->description(), "Insert an SD card or choose a folder to start previewing.");
    EXPECT_EQ(placeholder->actionButton()->text(), QString::fromUtf8("Open Folder\u2026"));
    EXPECT_EQ(window.windowTitle(), "Sorvela");

    // The placeholder button and the menu action both ask the desktop to choose a folder, which
    // `folderPanels` counts. The fixture's chooser returns nothing, so no source is opened.
    QTest::mouseClick(placeholder->actionButton(), Qt::LeftButton);
    EXPECT_EQ(folderPanels, 1);
    root->openFolderAction()->trigger();
    EXPECT_EQ(folderPanels, 2);
    EXPECT_EQ(root->openFolderAction()->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(root->openFolderAction()->text(), QString::fromUtf8("Open Folder\u2026"));
}

TEST_F(RootViewTest, TheLastFolderOfJpegsOpensWithItsNameAndPathInTheTitle) {
    const QString folder = photoFolder(3, "Holiday");
    // Storing the folder as the last source before `show()` lets the volume refresh reopen it. The
    // restore is asynchronous, hence the wait.
    defaults.setValue("lastSource", folder);
    RootView* root = show();  // coming on screen refreshes the volumes, which restores the folder
    ASSERT_TRUE(test::waitUntil([&] { return root->detailState() == RootView::DetailState::content; }));
    EXPECT_EQ(library->sourceURL(), folder);
    EXPECT_EQ(root->windowTitleText(), "Holiday");
    EXPECT_EQ(root->windowSubtitle(), QDir::toNativeSeparators(folder));
    // The window title is the folder name, an em dash, then the full path.
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Holiday \u2014 ") + folder);
    ASSERT_NE(root->contentView(), nullptr);
    EXPECT_TRUE(root->contentView()->isVisible());
}

TEST_F(RootViewTest, AFolderWithoutPhotosSaysSo) {
    // Here `root` is the fixture's temporary directory, which is why the view is named `view` in
    // this test. The folder holds only text and CSV files.
    const QString folder = root.filePath("Notes");
    test::writeFile(folder + "/readme.txt", "text");
    test::writeFile(folder + "/list.csv", "a,b");
    RootView* view = show();
    open(folder);
    EXPECT_EQ(view->detailState(), RootView::DetailState::noPhotos);
    EmptyStateView* placeholder = view->placeholder(RootView::DetailState::noPhotos);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->title(), "No Photos");
    EXPECT_EQ(placeholder->description(), "This folder has no RAW, JPEG, HEIF or video files.");
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Notes \u2014 ") + folder);
}

TEST_F(RootViewTest, AlertsShowTheirMessagesVerbatimAndClearThemWhenDismissed) {
    RootView* view = show();
    // The message carries tags and an ampersand, so any markup rendering would change what the
    // labels show.
    const QString message = QString::fromUtf8("“<b>Card</b> & <i>co</i>” is in use.");
    // Each case pairs an alert title with the setter and getter for one of the library's error
    // slots.
    struct Case {
        const char* title;
        std::function<void(const std::optional<QString>&)> set;
        std::function<std::optional<QString>()> get;
    };
    const Case cases[] = {
        {"Couldn't Eject", [&](auto m) { library->setEjectError(m); },
         [&] { return library->ejectError(); }},
        {"Couldn't Delete", [&](auto m) { library->setDeleteError(m); },
         [&] { return library->deleteError(); }},
        {"Rating Not Saved", [&](auto m) { library->setRatingSaveError(m); },
         [&] { return library->ratingSaveError(); }},
        {"Files Not Shown", [&](auto m) { library->setLeftOutFilesMessage(m); },
         [&] { return library->leftOutFilesMessage(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.set(message);
        // `qobject_cast` returns null if the alert is not an `AlertDialog`, and the `ASSERT` then
        // ends the test.
        auto* alert = qobject_cast<AlertDialog*>(view->alert());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), message);
        for (const QLabel* label : alert->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // A second failure while the first is on show is what the alert then says.
        const QString newer = QStringLiteral("A second failure");
        // Setting the same slot again while the alert is up updates that alert in place rather
        // than opening another.
        c.set(newer);
        EXPECT_EQ(view->alert(), alert);
        EXPECT_EQ(alert->message(), newer);
        // Rejecting the dialog clears the library's slot and removes the alert, leaving the view
        // ready for the next case.
        alert->reject();
        EXPECT_FALSE(c.get().has_value());
        EXPECT_EQ(view->alert(), nullptr);
    }
}

TEST_F(RootViewTest, ACopySheetCannotBeDismissedWhileTheCopyRuns) {
    RootView* view = show();
    // While a copy runs, Escape is ignored and both the state and the sheet stay.
    library->setCopyState(LibraryViewModel::CopyState::running({}));
    QDialog* sheet = view->copySheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(library->copyState().isRunning());
    EXPECT_NE(view->copySheet(), nullptr);

    // Once the copy has failed, Escape returns the copy state to idle and closes the sheet.
    library->setCopyState(LibraryViewModel::CopyState::failed("Disk full"));
    ASSERT_NE(view->copySheet(), nullptr);
    QTest::keyClick(view->copySheet(), Qt::Key_Escape);
    EXPECT_TRUE(library->copyState().isIdle());
    EXPECT_EQ(view->copySheet(), nullptr);
}

TEST_F(RootViewTest, DismissingTheDeleteSheetCancelsTheDeletion) {
    const QString folder = photoFolder(2);
    RootView* view = show();
    open(folder);
    // The request only sets a pending deletion. Escape clears it and no file is removed, so both
    // items remain.
    library->requestDelete({library->items().first()});
    ASSERT_NE(view->deleteSheet(), nullptr);
    QTest::keyClick(view->deleteSheet(), Qt::Key_Escape);
    EXPECT_FALSE(library->pendingDeletion().has_value());
    EXPECT_EQ(library->items().size(), 2);
}

TEST_F(RootViewTest, TheSidebarListsVolumesAndRecentFoldersAndOpensThem) {
    // This volume list is what the fixture's lister returns, so it must be set before `show()`.
    // Its 250000000 free bytes appear as "250 MB free".
    volumes = {VolumeInfo{"/", "Computer", false, 1000000000, 250000000}};
    // The folder name begins with a tag so the test can check that both the row text and the
    // tooltip show it literally.
    const QString folder = photoFolder(2, "<b>Recent");
    RootView* view = show();
    ASSERT_TRUE(test::waitUntil([&] { return library->volumes().size() == 1; }));
    SourceSidebar* sidebar = view->sidebar();
    EXPECT_EQ(sidebar->sectionTitles(), QStringList{"Volumes"});
    ASSERT_NE(sidebar->row("/"), nullptr);
    EXPECT_EQ(VolumeRow::freeSpaceText(library->volumes().first()), "250 MB free");

    library->openRecentFolder(folder);
    ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning(); }));
    // Opening a folder adds a "Recent Folders" section after "Volumes" and selects the folder's
    // row.
    EXPECT_EQ(sidebar->sectionTitles(), (QStringList{"Volumes", "Recent Folders"}));
    QTreeWidgetItem* recent = sidebar->row(folder);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->text(0), "<b>Recent");
    EXPECT_EQ(sidebar->selectedURL(), folder);
    // The tooltip is the path, shown as text rather than read as markup.
    EXPECT_TRUE(recent->toolTip(0).contains("&lt;b&gt;Recent"));

    const QList<QAction*> actions = sidebar->contextActions(recent, sidebar);
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Show in File Manager");
    actions[0]->trigger();
    EXPECT_EQ(shownFiles, QList<QStringList>{{folder}});
    EXPECT_EQ(actions[1]->text(), "Remove from Recents");
    // Removing the only recent folder drops its section.
    actions[1]->trigger();
    EXPECT_EQ(sidebar->sectionTitles(), QStringList{"Volumes"});
}

// A right-click on a row opens that row's menu and nothing else: the source, its marks
// and the list stay as they were, and the menu acts on the row that was clicked.
TEST_F(RootViewTest, ARightClickOnASidebarRowLeavesTheSourceAlone) {
    const QString first = photoFolder(1, "First");
    const QString second = photoFolder(2, "Second");
    RootView* view = show();
    library->openRecentFolder(first);
    ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning(); }));
    library->openRecentFolder(second);
    ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning(); }));
    // One mark is set so the checks can tell whether clicking a row cleared the marks.
    library->toggleChecked(library->visibleItems().front().url);
    SourceSidebar* sidebar = view->sidebar();
    QTreeWidget* list = sidebar->list();
    const QPoint onFirst = list->visualItemRect(sidebar->row(first)).center();

    // Both buttons must leave the source, the single mark and the selected row unchanged.
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(list->viewport(), button, {}, onFirst);
        EXPECT_EQ(library->sourceURL(), second) << button;
        EXPECT_EQ(library->checkedIDs().size(), 1) << button;
        EXPECT_EQ(sidebar->selectedURL(), second) << button;
    }

    // The zero-delay callback is queued before the event is sent and runs while the menu is up. It
    // picks the menu's last action and then closes the menu.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->actions().last()->trigger();  // "Remove from Recents"
        menu->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, onFirst,
                              list->viewport()->mapToGlobal(onFirst));
    QApplication::sendEvent(list->viewport(), &request);
    // Only the clicked row's folder is removed from the list, and the open source stays the second
    // folder.
    EXPECT_EQ(sidebar->row(first), nullptr);
    EXPECT_NE(sidebar->row(second), nullptr);
    EXPECT_EQ(library->sourceURL(), second);
}

// Opening a recent folder moves it to the top of the list; the highlight goes with it
// rather than staying on whichever row slid under the pointer.
TEST_F(RootViewTest, ClickingARecentFolderBelowTheFirstHighlightsThatFolder) {
    // Opening the folders in this order puts "Newest" at the top and "Oldest" at the bottom.
    const QStringList folders{photoFolder(1, "Oldest"), photoFolder(1, "Middle"),
                              photoFolder(1, "Newest")};
    RootView* view = show();
    for (const QString& folder : folders) {
        library->openRecentFolder(folder);
        ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning(); }));
    }
    SourceSidebar* sidebar = view->sidebar();
    QTreeWidget* list = sidebar->list();
    // Clicking the bottom row and then the top one covers both a folder that moves to the top and
    // one that is already there.
    for (const QString& chosen : {folders[0], folders[2]}) {
        SCOPED_TRACE(chosen.toStdString());
        const QPoint at = list->visualItemRect(sidebar->row(chosen)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(test::waitUntil([&] { return library->sourceURL() == chosen; }));
        ASSERT_TRUE(test::waitUntil([&] { return !library->isScanning(); }));
        // Pending events are processed so the sidebar has rebuilt before its selection is read.
        QApplication::processEvents();
        EXPECT_EQ(library->availableRecentFolders().first(), chosen);
        EXPECT_EQ(sidebar->selectedURL(), chosen);
        EXPECT_EQ(list->selectedItems().size(), 1);
    }
}

TEST_F(RootViewTest, TheSidebarFooterShowsTheVersionAndOpensTheSupportWindow) {
    int abouts = 0;
    // The about hook is replaced with a counter, so the click can be checked without opening a
    // window.
    environment->showAbout = [&] { ++abouts; };
    RootView* view = show();
    SourceSidebar* sidebar = view->sidebar();
    EXPECT_TRUE(sidebar->versionButton()->text().startsWith("Version "));
    EXPECT_EQ(sidebar->versionButton()->toolTip(), "About Sorvela");
    QTest::mouseClick(sidebar->versionButton(), Qt::LeftButton);
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(sidebar->supportButton()->toolTip(), "Support Sorvela");
    QTest::mouseClick(sidebar->supportButton(), Qt::LeftButton);
    // The support button opens the window with id "support" through the environment's `openWindow`
    // hook.
    EXPECT_EQ(openedWindows, QStringList{"support"});
}

TEST_F(RootViewTest, AMountedCardIsListedWithItsFreeSpaceAndEjectButton) {
    test::TemporaryMount card(QStringLiteral("SORVELA_CARD"));
    SORVELA_REQUIRE_MOUNT(card);
    // The machine's real volume list, without the cards other test programs mount.
    desktop.listVolumes = [own = card.path()] { return test::volumesOwnedBy(own); };
    // The library and environment are rebuilt so they use the new volume lister. The environment
    // must be rebuilt too, because it holds the library it was built with. Both rebuilds come
    // before `show()`.
    library = std::make_unique<LibraryViewModel>(desktop, &defaults);
    environment = std::make_unique<Environment>(Environment{*library, presets, edits});
    RootView* view = show();
    SourceSidebar* sidebar = view->sidebar();
    ASSERT_TRUE(test::waitUntil([&] { return sidebar->row(card.path()) != nullptr; }));
    // Cards get their own section, listed first, and the machine's other volumes follow under
    // "Volumes".
    EXPECT_EQ(sidebar->sectionTitles().first(), "Cards");
    EXPECT_TRUE(sidebar->sectionTitles().contains("Volumes"));
    auto* row = qobject_cast<VolumeRow*>(sidebar->list()->itemWidget(sidebar->row(card.path()), 0));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->ejectButton(), nullptr);
    EXPECT_EQ(row->ejectButton()->toolTip().contains("Eject"), true);
    // A card row's menu holds one item, an eject command quoting the card's name.
    const QList<QAction*> actions = sidebar->contextActions(sidebar->row(card.path()), sidebar);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_TRUE(actions[0]->text().startsWith(QString::fromUtf8("Eject \u201C")));
    // The new card became the source: its row is selected.
    ASSERT_TRUE(test::waitUntil([&] { return sidebar->selectedURL() == card.path(); }));

    // While a volume is ejecting, its row shows a spinner in place of the eject button.
    library->setEjectingVolumeID(card.path());
    row = qobject_cast<VolumeRow*>(sidebar->list()->itemWidget(sidebar->row(card.path()), 0));
    EXPECT_EQ(row->ejectButton(), nullptr);
    EXPECT_NE(row->spinner(), nullptr);
}

}  // namespace
}  // namespace sorvela
