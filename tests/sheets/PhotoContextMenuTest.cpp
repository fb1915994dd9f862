/*
 * Tests the context menu built by PhotoContextMenu::addTo for one photo, flattened into a list of
 * titles by entries() so that whole menus can be compared at once. The fixture writes a RAW and
 * JPEG pair, two more JPEGs and a video, then opens the folder. When the clicked photo is marked,
 * the share and delete entries widen to all marked files, while marking and rating stay on the
 * clicked photo. Export && Share starts export configuration for the clicked item, but is disabled
 * while a copy job runs.
 */
#include <QMenu>

#include <gtest/gtest.h>

#include "sheets/SheetsFixture.h"
#include "support/TestSupport.h"
#include "views/sheets/PhotoContextMenu.h"

namespace sorvela {
namespace {

// The entries of a menu, submenus by their title, separators as "-".
QStringList entries(QMenu& menu) {
    QStringList titles;
    for (QAction* action : menu.actions()) {
        // A separator has no text of its own, so "-" stands for it; a submenu's action carries the
        // submenu's title.
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return titles;
}

class PhotoContextMenuTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        // IMG_0001.CR2 shares its base name with IMG_0001.JPG, forming the pair that later counts
        // as one shot.
        for (const char* name : {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0002.JPG", "IMG_0003.JPG"}) {
            test::writeFile(path(name), QByteArray(100, 'x'));
        }
        test::writeFile(path("CLIP.MOV"), QByteArray(10, 'v'));
        open(photos());
    }

    QStringList menuFor(const QString& name) {
        QMenu menu;
        // A fresh QMenu on each call, so entries never pile up between checks.
        PhotoContextMenu::addTo(menu, item(path(name)), *library_, *presets_, *edits_);
        return entries(menu);
    }
};

TEST_F(PhotoContextMenuTest, OneUnmarkedPhotoActsAlone) {
    // The other two JPEGs are marked and the clicked one is not, so it acts alone despite marks
    // elsewhere.
    library_->toggleChecked(path("IMG_0002.JPG"));
    library_->toggleChecked(path("IMG_0003.JPG"));
    // The RAW partner does not make the JPEG two targets, and the share copies count shots.
    EXPECT_EQ(menuFor("IMG_0001.JPG"),
              QStringList({"Share Original", "Share as 1 JPEGs…", "Send to Device as 1 JPEGs", "-",
                           "Export && Share…", "-", "Mark for Copy", "Rating", "Show in File Manager",
                           "-", "Delete…"}));
    // A video has only the share link.
    EXPECT_EQ(menuFor("CLIP.MOV").mid(0, 2), QStringList({"Share Original", "-"}));
}

TEST_F(PhotoContextMenuTest, OneOfSeveralMarkedActsOnAllMarked) {
    // Three files but two shots: originals and delete count files (3), while the JPEG copies count
    // shots (2).
    mark({path("IMG_0001.JPG"), path("IMG_0001.CR2"), path("IMG_0002.JPG")});
    QMenu menu;
    PhotoContextMenu::addTo(menu, item(path("IMG_0001.JPG")), *library_, *presets_, *edits_);
    const QStringList titles = entries(menu);
    EXPECT_EQ(titles[0], "Share 3 Originals");
    EXPECT_EQ(titles[1], "Share as 2 JPEGs…");
    // Index 6 follows Share Original, Share as, Send to Device, "-", Export && Share and "-".
    EXPECT_EQ(titles[6], "Unmark for Copy");
    EXPECT_EQ(titles.last(), "Delete 3 Files…");

    // Marking and rating touch the clicked photo only.
    QMenu* rating = test::menuEntry(menu, "Rating")->menu();
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(entries(*rating), QStringList({"None", "★", "★★", "★★★", "★★★★", "★★★★★"}));
    // "None" sits at index 0, so index 4 is the four-star entry and the index equals the rating.
    rating->actions()[4]->trigger();
    EXPECT_EQ(library_->rating(path("IMG_0001.JPG")).rawValue(), 4);
    EXPECT_EQ(library_->rating(path("IMG_0002.JPG")).rawValue(), 0);
    rating->actions()[0]->trigger();
    EXPECT_EQ(library_->rating(path("IMG_0001.JPG")).rawValue(), 0);

    test::menuEntry(menu, "Unmark for Copy")->trigger();
    // Only the clicked JPEG is unmarked; its CR2 partner and IMG_0002 stay marked.
    EXPECT_EQ(library_->checkedIDs(), QSet<QString>({path("IMG_0001.CR2"), path("IMG_0002.JPG")}));

    // "Show in File Manager" selects all three in the file manager.
    launcher_->installed = {"dbus-send"};
    // With dbus-send reported installed, one process is recorded, and its array:string: argument
    // carries three file URLs.
    test::menuEntry(menu, "Show in File Manager")->trigger();
    ASSERT_EQ(launcher_->started.size(), 1);
    EXPECT_EQ(launcher_->started[0].filter("array:string:").first().count("file://"), 3);
}

TEST_F(PhotoContextMenuTest, ExportAndShareOpensTheExportOptions) {
    QMenu menu;
    PhotoContextMenu::addTo(menu, item(path("IMG_0002.JPG")), *library_, *presets_, *edits_);
    test::menuEntry(menu, "Export && Share…")->trigger();
    EXPECT_EQ(library_->copyState().kind(), LibraryViewModel::CopyState::Kind::configuringExport);
    EXPECT_EQ(library_->exportItems(), QList<PhotoItem>({item(path("IMG_0002.JPG"))}));
    // While a job is running the entry is disabled.
    library_->setCopyState(LibraryViewModel::CopyState::running({}));
    QMenu busy;
    PhotoContextMenu::addTo(busy, item(path("IMG_0002.JPG")), *library_, *presets_, *edits_);
    EXPECT_FALSE(test::menuEntry(busy, "Export && Share…")->isEnabled());
    library_->setCopyState(LibraryViewModel::CopyState::idle());
}

}  // namespace
}  // namespace sorvela
