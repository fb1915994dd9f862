/*
 * Exercises the delete confirmation sheet end to end. A pending deletion in the view model, set
 * from the photo context menu or requestDelete, presents a DeleteSheet, and confirming moves the
 * files into the home trash. SetUp empties the trash folder and writes four JPEGs plus a RAW
 * sharing IMG_0001's name, so the paired-file option has something to offer. The tests cover title
 * and button texts, the preview strip, key handling, and how a long file name is shortened to fit.
 */
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "sheets/SheetsFixture.h"
#include "support/TestSupport.h"
#include "views/sheets/DeletePreviewStrip.h"
#include "views/sheets/DeleteSheet.h"
#include "views/sheets/PhotoContextMenu.h"

namespace sorvela {
namespace {

class DeleteSheetTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        // Files left in the trash by an earlier run would make inTrash pass without any deletion.
        QDir(Trash::homeTrashFolder()).removeRecursively();
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}) {
            test::writeJPEG(path(name), 120, 80);
        }
        // It has the same base name as IMG_0001.JPG, so it is that photo's matching RAW; its bytes
        // do not matter.
        test::writeFile(path("IMG_0001.CR2"), QByteArray(64, 'r'));
        open(photos());
        presentSheets();
    }

    DeleteSheet* sheet() const { return shownSheet<DeleteSheet>(); }
    // Here labels and buttons are searched on the sheet itself, not a page; text() assumes the
    // label exists.
    QString text(const char* name) const { return sheet()->findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) const { return sheet()->findChild<QPushButton*>(name); }
    // Checks the files subfolder of the home trash, where trashed files keep their names.
    bool inTrash(const QString& name) const {
        return QFile::exists(Trash::homeTrashFolder() + "/files/" + name);
    }
};

TEST_F(DeleteSheetTest, ThreeMarkedGoToTheTrashOnlyByTheButton) {
    const QStringList marked = {path("IMG_0002.JPG"), path("IMG_0003.JPG"), path("IMG_0004.JPG")};
    mark(marked);
    QMenu menu;
    // The menu is built for one marked photo, yet its last action offers to delete all three
    // marked ones.
    PhotoContextMenu::addTo(menu, item(path("IMG_0003.JPG")), *library_, *presets_, *edits_);
    QAction* remove = menu.actions().last();
    EXPECT_EQ(remove->text(), "Delete 3 Files…");
    remove->trigger();

    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(text("title"), "Move 3 files to the Trash?");
    EXPECT_EQ(
        text("explanation"),
        "The files are moved to the Trash, where they can be put back from the file manager.");
    // None of the marked photos has a RAW beside it, so the paired option stays hidden.
    EXPECT_FALSE(sheet()->findChild<QCheckBox*>("pairedFiles")->isVisible());
    EXPECT_EQ(button("confirm")->text(), "Move 3 Files to Trash");
    auto* strip = sheet()->findChild<DeletePreviewStrip*>();
    EXPECT_EQ(strip->tileCount(), 3);
    EXPECT_TRUE(strip->overflowText().isEmpty());
    // Thumbnails load asynchronously, so the test waits for each of the three tiles.
    EXPECT_TRUE(test::waitUntil([&] {
        return strip->hasThumbnail(0) && strip->hasThumbnail(1) && strip->hasThumbnail(2);
    }));
    // No button is default or auto-default, so no key press can confirm.
    for (QPushButton* each : sheet()->findChildren<QPushButton*>()) {
        EXPECT_FALSE(each->autoDefault()) << each->text().toStdString();
        EXPECT_FALSE(each->isDefault()) << each->text().toStdString();
    }

    // Return never deletes; Escape cancels.
    QTest::keyClick(sheet(), Qt::Key_Return);
    QTest::keyClick(sheet(), Qt::Key_Enter);
    QCoreApplication::processEvents();
    // After Return and Enter the deletion is still pending; only the confirm button may perform
    // it.
    ASSERT_TRUE(library_->pendingDeletion().has_value());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_FALSE(library_->pendingDeletion().has_value());
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
    for (const QString& file : marked) {
        EXPECT_TRUE(QFile::exists(file));
    }

    // The same menu action presents the sheet again.
    remove->trigger();
    ASSERT_TRUE(test::waitUntil([&] { return sheet() != nullptr; }));
    button("confirm")->click();
    // Five items (four JPEGs and the RAW), less the three deleted, leave two.
    EXPECT_TRUE(test::waitUntil([&] { return library_->items().size() == 2; }, 10'000));
    for (const QString& file : marked) {
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(inTrash(QFileInfo(file).fileName())) << file.toStdString();
    }
    QStringList visible;
    for (const PhotoItem& shown : library_->visibleItems()) {
        visible.append(QFileInfo(shown.url).fileName());
    }
    EXPECT_EQ(visible.size(), 2);
    EXPECT_FALSE(visible.contains("IMG_0002.JPG"));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(DeleteSheetTest, TheMatchingRawIsOfferedAndTheChoiceKept) {
    // requestDelete sets the pending deletion directly, without a menu.
    library_->requestDelete({item(path("IMG_0001.JPG"))});
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(text("title"), "Move “IMG_0001.JPG” to the Trash?");
    EXPECT_EQ(button("confirm")->text(), "Move to Trash");
    auto* paired = sheet()->findChild<QCheckBox*>("pairedFiles");
    ASSERT_TRUE(paired->isVisible());
    // The RAW count is given as a number even when it is one.
    EXPECT_EQ(paired->text(), "Also delete the matching RAW with the same name (1 files)");
    EXPECT_TRUE(paired->toolTip().contains("IMG_0001.CR2"));
    EXPECT_FALSE(paired->isChecked());

    // The choice goes to the view model and to the defaults, so it is kept for later deletions.
    // The confirm count grows to two files.
    paired->click();
    EXPECT_TRUE(library_->deletesPairedFiles());
    EXPECT_EQ(defaults_->boolValue("deletesPairedFiles"), true);
    EXPECT_EQ(button("confirm")->text(), "Move 2 Files to Trash");
    // The title still names the one photo asked for.
    EXPECT_EQ(text("title"), "Move “IMG_0001.JPG” to the Trash?");

    button("confirm")->click();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return !QFile::exists(path("IMG_0001.JPG")) && !QFile::exists(path("IMG_0001.CR2"));
        },
        10'000));
    // The RAW also lands in the trash.
    EXPECT_TRUE(test::waitUntil([&] { return inTrash("IMG_0001.CR2"); }));
}

// A long name keeps the title on one line: cut in its middle with "…", its extension
// kept, and whole in the tooltip and for assistive technology.
TEST_F(DeleteSheetTest, ALongNameIsCutInItsMiddleKeepingItsExtension) {
    const QString longName =
        "BBstart_family_reunion_lakeside_picnic_grandparents_cousins_and_the_dog_summer_2024.jpg";
    test::writeJPEG(path(longName), 120, 80);
    // Reopened so the newly written file becomes an item.
    open(photos());
    library_->requestDelete({item(path(longName))});
    ASSERT_NE(sheet(), nullptr);
    auto* title = sheet()->findChild<QLabel*>("title");
    const QString shown = title->text();
    EXPECT_TRUE(shown.startsWith("Move “BBstart_")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("…")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("2024.jpg” to the Trash?")) << shown.toStdString();
    // Measured with the label's font against its contents rectangle, the shown title must fit on
    // one line.
    EXPECT_LE(QFontMetricsF(title->font()).horizontalAdvance(shown), title->contentsRect().width())
        << "the title wraps or is cut at the sheet's edge";
    const QString whole = "Move “" + longName + "” to the Trash?";
    EXPECT_TRUE(title->toolTip().contains(longName)) << title->toolTip().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(title);
    ASSERT_NE(accessible, nullptr);
    // Assistive technology gets the uncut title.
    EXPECT_EQ(accessible->text(QAccessible::Name), whole);

    // Both forms of the title, in the room the sheet gives it.
    const qreal width = title->contentsRect().width();
    const QFontMetricsF metrics(title->font());
    // fittedTitle is static, so both the trash and the permanent form are checked at the width the
    // sheet gives the title.
    for (const bool permanently : {false, true}) {
        SCOPED_TRACE(permanently);
        const QString fitted =
            DeleteSheet::fittedTitle({item(path(longName))}, permanently, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains(".jpg”")) << fitted.toStdString();
        EXPECT_TRUE(fitted.contains("…")) << fitted.toStdString();
    }
    // A short name is left whole.
    EXPECT_EQ(DeleteSheet::fittedTitle({item(path("IMG_0001.JPG"))}, true, metrics, width),
              "Permanently delete “IMG_0001.JPG”?");
    // Clearing the pending deletion is what dismisses the sheet.
    library_->setPendingDeletion(std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(DeleteSheetTest, SevenPhotosShowSixTilesAndTheRest) {
    for (int i = 5; i <= 9; ++i) {
        // Five more empty JPEG files make nine JPEGs; counting tiles needs no thumbnails.
        test::writeFile(path(QString("IMG_000%1.JPG").arg(i)), QByteArray());
    }
    open(photos());
    QList<PhotoItem> seven;
    for (const PhotoItem& each : library_->items()) {
        // The RAW is left out by its suffix, and only the first seven JPEGs are taken.
        if (each.url.endsWith(".JPG") && seven.size() < 7) {
            seven.append(each);
        }
    }
    library_->requestDelete(seven);
    auto* strip = sheet()->findChild<DeletePreviewStrip*>();
    // The strip shows at most six tiles; the seventh photo is summarised as +1.
    EXPECT_EQ(strip->tileCount(), 6);
    EXPECT_EQ(strip->overflowText(), "+1");
    library_->setPendingDeletion(std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

}  // namespace
}  // namespace sorvela
