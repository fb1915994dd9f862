/*
 * Checks CopyButton against a library set up by SheetsFixture with three photo files forming two
 * shots, plus a video. Tests mark files, or set destinations or copy states on library_, and then
 * read back the button's text, help, tooltip, enabled state and menu. The menu is filled when it
 * is about to show, so the helpers emit that signal before reading entries, and actions are looked
 * up by their visible title.
 */
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>

#include "sheets/SheetsFixture.h"
#include "support/MenuProbe.h"
#include "support/TestSupport.h"
#include "views/sheets/CopyButton.h"

namespace sorvela {
namespace {

class CopyButtonTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        for (const char* name : {"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0002.JPG", "CLIP.MOV"}) {
            test::writeFile(path(name), QByteArray(10, 'x'));
        }
        open(photos());
        button_ = std::make_unique<CopyButton>(*library_, *presets_, *edits_);
    }

    // The menu as it is when it opens.
    QStringList menuEntries() {
        QMenu* menu = button_->menu();
        // Emitting aboutToShow by hand refills the menu without showing it.
        emit menu->aboutToShow();
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }
    QAction* menuEntry(const QString& title) {
        for (QAction* action : button_->menu()->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        // A missing title is reported as a test failure and gives null.
        ADD_FAILURE() << "no entry " << title.toStdString();
        return nullptr;
    }

    std::unique_ptr<CopyButton> button_;
};

TEST_F(CopyButtonTest, LabelCountsFilesAndNamesTheDestination) {
    mark({path("IMG_0001.CR2"), path("IMG_0001.JPG"), path("IMG_0002.JPG")});
    // Before a destination is set, the label asks to choose one. It counts files, so the CR2 and
    // JPG of one shot count as two.
    EXPECT_EQ(button_->text(), "Copy 3 marked…  Ctrl+Return");
    EXPECT_EQ(button_->help(), "Choose a folder and copy marked files (Ctrl+Return)");

    const QString destination = home_.filePath("Bilder & Fotos/Pictures");
    library_->setCopyDestination(destination);
    // Only the destination's last folder name goes into the label; the help below shows the whole
    // path.
    EXPECT_EQ(button_->label(), "Copy 3 to Pictures  Ctrl+Return");
    // The whole path, as written, not percent-encoded; the tooltip never reads it as markup.
    EXPECT_EQ(button_->help(), "Copy marked files to " + destination + " (Ctrl+Return)");
    // The tooltip escapes the ampersand as &amp;, so the folder name cannot be read as markup.
    EXPECT_TRUE(button_->toolTip().contains("Bilder &amp; Fotos/Pictures"));
    EXPECT_EQ(button_->focusPolicy(), Qt::NoFocus);

    library_->setCheckedIDs({});
    // With no marks the count drops to 0, but the button stays enabled.
    EXPECT_EQ(button_->text(), "Copy 0 to Pictures  Ctrl+Return");
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(CopyButtonTest, MenuCountsFilesForCopiesAndShotsForExports) {
    mark({path("IMG_0001.CR2"), path("IMG_0001.JPG")});
    // The CR2 and JPG of IMG_0001 are two files but one shot, so copying and sharing originals
    // count 2, while exporting and JPEG sharing count 1.
    EXPECT_EQ(menuEntries(),
              QStringList({"Copy 2 Marked Files", "Export 1 Photos…", "Change Destination…",
                           "Sort into Date Folders", "-", "Share 2 Originals", "Share as 1 JPEGs…",
                           "Send to Device as 1 JPEGs", "-", "Clear Marks"}));
    EXPECT_TRUE(menuEntry("Export 1 Photos…")->isEnabled());

    // Videos are no photos to export.
    mark({path("CLIP.MOV")});
    // Refills the menu after the marks change, so the titles now count one file and no photos.
    menuEntries();
    EXPECT_FALSE(menuEntry("Export 0 Photos…")->isEnabled());
    EXPECT_TRUE(menuEntry("Copy 1 Marked Files")->isEnabled());

    // The date-folder toggle is the stored choice.
    QAction* dates = menuEntry("Sort into Date Folders");
    EXPECT_FALSE(dates->isChecked());
    dates->trigger();
    EXPECT_TRUE(library_->copiesIntoDateFolders());
    EXPECT_EQ(defaults_->boolValue("copiesIntoDateFolders"), true);

    menuEntry("Clear Marks")->trigger();
    EXPECT_TRUE(library_->checkedIDs().isEmpty());
}

// The menu and its "Share … Originals" submenu are filled anew on every opening; the
// submenus of the last opening go, and with them their hold on the list of devices.
TEST_F(CopyButtonTest, ReopeningTheMenuLeavesNoSubmenusBehind) {
    mark({path("IMG_0001.CR2"), path("IMG_0002.JPG")});
    // An edit gives the photos a look, and the menu its "With …" submenu.
    LightAdjustments brighter;
    brighter.set(LightAdjustments::Slider::exposure, 0.5);
    edits_->setAdjustments(brighter, path("IMG_0002.JPG"));
    QMenu& menu = *button_->menu();
    const auto openBoth = [&] {
        test::openAndClose(menu, [&] {
            const QList<QAction*> entries = menu.actions();
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](QAction* entry) {
                return entry->menu() != nullptr && entry->text().startsWith("With ");
            }));
            test::openAndClose(*menuEntry("Share 2 Originals")->menu());
        });
    };
    openBoth();
    // The count after the first opening is the baseline. Ten more openings must not add to it,
    // because each opening replaces the previous one's submenus.
    const qsizetype menus = test::liveMenuCount();
    for (int opening = 0; opening < 10; ++opening) {
        openBoth();
    }
    EXPECT_EQ(test::liveMenuCount(), menus);
}

TEST_F(CopyButtonTest, DisabledWhileAJobRuns) {
    // A running copy disables the button; a failed one leaves it usable again.
    library_->setCopyState(LibraryViewModel::CopyState::running({}));
    EXPECT_FALSE(button_->isEnabled());
    library_->setCopyState(LibraryViewModel::CopyState::failed("x"));
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(CopyButtonTest, ChangeDestinationFollowsThePanel) {
    menuEntries();
    // No answer stands for a cancelled panel: the request is counted, but the destination stays
    // unset.
    destinationAnswer_ = std::nullopt;
    menuEntry("Change Destination…")->trigger();
    EXPECT_EQ(destinationRequests_, 1);
    EXPECT_FALSE(library_->copyDestination());

    // The answer's second field turns on date folders along with the new folder.
    destinationAnswer_ = CopyDestinationChoice{home_.filePath("Out"), true};
    menuEntry("Change Destination…")->trigger();
    EXPECT_EQ(library_->copyDestination(), home_.filePath("Out"));
    EXPECT_TRUE(library_->copiesIntoDateFolders());
    EXPECT_TRUE(button_->text().endsWith("to Out  Ctrl+Return"));
}

}  // namespace
}  // namespace sorvela
