/*
 * Drives whole copy and export jobs through the copy button, the destination panel and the copy
 * sheet, on real files in the fixture's folders. Each test writes JPEGs, then opens and marks them
 * in the library view model. It starts a job through the UI or the view model, then waits on the
 * view model's copy state kind before reading the sheet's labels and buttons by object name. Every
 * helper looks up the sheet currently shown, so helpers are only valid while a sheet is presented.
 * A slot on copyStateChanged records each title the sheet shows, because running titles pass too
 * quickly to catch by polling.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QFileDialog>
#include "sheets/SheetsFixture.h"
#include "support/TestSupport.h"
#include "views/sheets/CopyButton.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/ExportSettingsForm.h"
#include "views/sheets/SegmentedControl.h"

namespace sorvela {
namespace {

using Kind = LibraryViewModel::CopyState::Kind;

// Fixture that presents sheets in SetUp and keeps every sheet title seen, so a test can still
// check the running titles after the job has ended.
class CopyFlowTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        presentSheets();
        // Runs after the sheet has followed each change.
        QObject::connect(library_.get(), &LibraryViewModel::copyStateChanged, window_.get(),
                         [this] {
                             // sheet() is null once the sheet has closed, and text() dereferences
                             // it, so a state change that dismisses the sheet records nothing.
                             if (sheet() != nullptr) {
                                 titles_.append(text("title"));
                             }
                         });
    }

    CopySheet* sheet() const { return shownSheet<CopySheet>(); }
    // Returns the first label with this object name on the sheet's page, or an empty string when
    // there is none. A missing label then compares unequal instead of crashing. sheet() must not
    // be null.
    QString text(const char* name) const {
        const QList<QLabel*> labels = sheet()->page()->findChildren<QLabel*>(name);
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    // Texts of every summary row in child order, e.g. {"0 copied", "3 already there"} when the
    // files already exist at the destination.
    QStringList summary() const {
        QStringList rows;
        for (QLabel* label : sheet()->page()->findChildren<QLabel*>("summaryTitle")) {
            rows.append(label->text());
        }
        return rows;
    }
    QPushButton* button(const char* name) const {
        return sheet()->page()->findChild<QPushButton*>(name);
    }
    // Polls the view model, not the sheet, and returns false after timeoutMs (30 s by default), so
    // a stuck job fails the ASSERT instead of hanging.
    bool waitFor(Kind kind, int timeoutMs = 30'000) {
        return test::waitUntil([&] { return library_->copyState().kind() == kind; }, timeoutMs);
    }
    // Writes count JPEGs with four-digit zero-padded numbers, so 3 gives IMG_0001.JPG to
    // IMG_0003.JPG. It then reopens the photos folder and marks every item the library lists,
    // including files written earlier.
    void writePhotos(int count, int width = 300, int height = 200) {
        for (int i = 1; i <= count; ++i) {
            test::writeJPEG(path(QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'))), width, height);
        }
        open(photos());
        QStringList all;
        for (const PhotoItem& each : library_->items()) {
            all.append(each.url);
        }
        mark(all);
    }

    // Titles in the order the sheet showed them; appended only while a sheet exists.
    QStringList titles_;
};

TEST_F(CopyFlowTest, TheButtonAsksForAFolderCopiesAndUnmarks) {
    writePhotos(3);
    CopyButton copyButton(*library_, *presets_, *edits_, window_.get());
    copyButton.show();
    // Before a destination is chosen, the title counts the marked photos and ends with an
    // ellipsis, since a panel will open.
    EXPECT_EQ(copyButton.text(), "Copy 3 marked…  Ctrl+Return");
    EXPECT_TRUE(
        copyButton.toolTip().contains("Choose a folder and copy marked files (Ctrl+Return)"));
    EXPECT_EQ(copyButton.focusPolicy(), Qt::NoFocus);

    // The real panel: it offers date folders, and "My Pics" is chosen in it.
    const QString myPics = home_.filePath("My Pics");
    QDir().mkpath(myPics);
    usesRealPanel_ = true;
    QString boxTitle;
    // The click below blocks in the panel's modal loop, so the panel is driven from a zero-delay
    // timer that fires inside that loop. A failed ASSERT here leaves only the lambda.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), "copyDestinationPanel");
        boxTitle = panel->findChild<QCheckBox*>("dateFolders")->text();
        auto* folders = panel->findChild<QFileDialog*>();
        folders->setDirectory(home_.path());
        folders->selectFile(myPics);
        // Accepting the inner file dialog with My Pics selected ends the panel's loop and lets
        // click() return with the destination set.
        static_cast<QDialog*>(folders)->accept();
    });
    copyButton.click();
    EXPECT_EQ(boxTitle, "Sort into date folders (YYYY-MM-DD)");
    EXPECT_EQ(library_->copyDestination(), myPics);
    // Once a destination is set, the title names its folder instead of saying "marked".
    EXPECT_EQ(copyButton.text(), "Copy 3 to My Pics  Ctrl+Return");
    EXPECT_TRUE(copyButton.toolTip().contains(
        QString("Copy marked files to %1 (Ctrl+Return)").arg(myPics).toHtmlEscaped()));

    ASSERT_TRUE(waitFor(Kind::finished));
    // By now the sheet shows its final title, so the running titles are read from titles_; at
    // least one must read "Copying n of 3".
    EXPECT_TRUE(titles_.filter(QRegularExpression("^Copying \\d of 3$")).size() >= 1)
        << titles_.join(" | ").toStdString();
    EXPECT_EQ(text("title"), "Copy Complete");
    EXPECT_EQ(summary(), QStringList{"3 copied"});
    // Each copy must be byte-identical to its source, found by file name directly under My Pics,
    // not in a subfolder.
    for (const PhotoItem& each : library_->items()) {
        const QString copy = myPics + "/" + QFileInfo(each.url).fileName();
        EXPECT_EQ(test::readFile(copy), test::readFile(each.url)) << copy.toStdString();
    }
    EXPECT_TRUE(button("done")->isDefault());
    // A plain copy offers no share button; only an export does.
    EXPECT_EQ(button("share"), nullptr);

    button("clearMarks")->click();
    EXPECT_TRUE(library_->checkedIDs().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));

    // Everything is there already.
    writePhotos(3);
    copyButton.click();
    ASSERT_TRUE(waitFor(Kind::finished));
    // Files already at the destination are counted as already there, not copied again.
    EXPECT_EQ(summary(), QStringList({"0 copied", "3 already there"}));
    // Return activates Done, which ends the report and returns the state to idle.
    QTest::keyClick(sheet(), Qt::Key_Return);
    EXPECT_TRUE(library_->copyState().isIdle());
}

TEST_F(CopyFlowTest, ClearMarksLeavesPhotosMarkedWhileTheJobRan) {
    // writePhotos marks the two files it wrote. IMG_0007 is written afterwards, so the folder is
    // reopened and the two are marked again explicitly.
    writePhotos(2);
    test::writeJPEG(path("IMG_0007.JPG"), 300, 200);
    open(photos());
    mark({path("IMG_0001.JPG"), path("IMG_0002.JPG")});
    library_->setCopyDestination(home_.filePath("out"));
    library_->startCopy(std::nullopt, std::nullopt);
    // IMG_0007 is marked after the job has started, so it is not among the photos the job copies.
    library_->toggleChecked(path("IMG_0007.JPG"));
    ASSERT_TRUE(waitFor(Kind::finished));
    button("clearMarks")->click();
    // Clear Marks removes only the marks of the photos the job copied; the mark added during the
    // run remains.
    EXPECT_EQ(library_->checkedIDs(), QSet<QString>{path("IMG_0007.JPG")});
}

TEST_F(CopyFlowTest, ADestinationInsideTheSourceCannotStart) {
    writePhotos(3);
    library_->setCopyDestination(path("picked"));
    library_->startCopy(std::nullopt, std::nullopt);
    // A destination inside the source folder is refused before any file is copied, and the failed
    // state carries the message shown.
    ASSERT_TRUE(waitFor(Kind::failed));
    EXPECT_EQ(text("title"), "Couldn't Start Copy");
    EXPECT_EQ(text("message"), "Choose a destination outside the folder you're copying from.");
    // Ok is the default, so Return only dismisses; choosing another folder has to be clicked.
    EXPECT_TRUE(button("ok")->isDefault());
    EXPECT_FALSE(button("chooseAnotherFolder")->isDefault());

    // Another folder: the panel is cancelled, so the sheet closes and nothing starts.
    button("chooseAnotherFolder")->click();
    // The fixture counts requests for a destination panel; exactly one is made.
    EXPECT_EQ(destinationRequests_, 1);
    EXPECT_TRUE(library_->copyState().isIdle());
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(CopyFlowTest, ExportOptionsAreStoredAndTheExportHasTheChosenSize) {
    // Pictures of 2400x1600 are large enough that a 1600 long edge must scale them down.
    writePhotos(3, 2400, 1600);
    library_->setCopyDestination(home_.filePath("Exports"));
    CopyButton copyButton(*library_, *presets_, *edits_, window_.get());
    QMenu* menu = copyButton.menu();
    // The menu fills its actions in its aboutToShow handler, so emitting the signal builds them
    // without showing the menu.
    emit menu->aboutToShow();
    QAction* exportEntry = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Export 3 Photos…") {
            exportEntry = action;
        }
    }
    ASSERT_NE(exportEntry, nullptr);
    exportEntry->trigger();
    // The export entry opens the export options; no job runs yet.
    ASSERT_EQ(library_->copyState().kind(), Kind::configuringExport);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(text("title"), "Export 3 Photos");
    EXPECT_EQ(button("share")->toolTip(),
              "Export with these options into a temporary folder, then share the files or send "
              "them to a device without keeping them");

    auto* page = sheet()->page();
    auto* formats = page->findChild<SegmentedControl*>("format");
    auto* bitDepth = page->findChild<SegmentedControl*>("bitDepth");
    auto* quality = page->findChild<QWidget*>("quality");
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(page->findChild<QLabel*>("qualityValue")->text(), "92");
    // Format segments are picked by index. The third one shows the bit depth control and hides
    // quality, and its size note moves from 10–35 MB to 25–70 MB when the second bit depth is
    // chosen.
    formats->findChildren<QToolButton*>()[2]->click();
    EXPECT_TRUE(bitDepth->isVisible());
    EXPECT_FALSE(quality->isVisible());
    EXPECT_TRUE(text("note").contains("Around 10–35 MB per photo"));
    bitDepth->findChildren<QToolButton*>()[1]->click();
    EXPECT_TRUE(text("note").contains("Around 25–70 MB per photo"));
    // The bit depth is written to the view model's export settings at once.
    EXPECT_TRUE(library_->exportSettings().uses16Bit);
    formats->findChildren<QToolButton*>()[0]->click();
    EXPECT_TRUE(quality->isVisible());
    EXPECT_TRUE(text("note").startsWith("Smallest files, readable everywhere."));

    auto* size = page->findChild<QComboBox*>("size");
    // Emits activated directly, as a user's pick would, so the handler runs although currentIndex
    // does not change. Index 4 maps to a 1600 pixel long edge.
    size->activated(4);
    EXPECT_EQ(library_->exportSettings().longEdge, 1600);
    // The choice is also persisted at once under exportSettings in the defaults store.
    EXPECT_TRUE(defaults_->dataValue("exportSettings").value_or("").contains("1600"));

    button("export")->click();
    // Resizing full-size images takes longer, hence 60 s.
    ASSERT_TRUE(waitFor(Kind::finished, 60'000));
    EXPECT_EQ(text("title"), "Copy Complete");
    EXPECT_EQ(summary(), QStringList{"3 exported"});
    ASSERT_NE(button("share"), nullptr);
    EXPECT_EQ(button("share")->toolTip(), "Share the 3 exported files or send them to a device");
    const QFileInfoList written = QDir(home_.filePath("Exports")).entryInfoList(QDir::Files);
    ASSERT_EQ(written.size(), 3);
    for (const QFileInfo& file : written) {
        const QSize pixels = QImageReader(file.filePath()).size();
        // The longer side must be 1600: 2400x1600 scaled to a 1600 long edge is about 1600x1067.
        EXPECT_EQ(std::max(pixels.width(), pixels.height()), 1600) << file.fileName().toStdString();
    }
}

}  // namespace
}  // namespace sorvela
