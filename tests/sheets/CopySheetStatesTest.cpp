/*
 * Checks what the copy sheet shows for each copy state by setting the view model's state,
 * destination, export and interruption directly, without running a job. The helpers read labels
 * and buttons on the shown sheet's page by object name. report() builds a fixed successful report
 * that each test adjusts before passing it to CopyState::finished. Visibility is tested relative
 * to the sheet, so the checks hold even before the window is exposed.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "sheets/SheetsFixture.h"
#include "support/TestSupport.h"
#include "views/common/ElidedLabel.h"
#include "views/sheets/CopySheet.h"

namespace sorvela {
namespace {

using CopyState = LibraryViewModel::CopyState;
using namespace std::chrono_literals;

// The copy sheet as the library's copy state moves, without running a job.
class CopySheetStatesTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        presentSheets();
    }

    CopySheet* sheet() const { return shownSheet<CopySheet>(); }
    QString text(const char* name) const {
        auto* label = sheet()->page()->findChild<QLabel*>(name);
        return label != nullptr ? label->text() : QString();
    }
    // isVisibleTo(sheet()) follows the widget and its ancestors up to the sheet, so it answers
    // before the sheet window is exposed. A missing widget counts as hidden.
    bool shown(const char* name) const {
        auto* widget = sheet()->page()->findChild<QWidget*>(name);
        return widget != nullptr && widget->isVisibleTo(sheet());
    }
    QStringList summary() const {
        QStringList rows;
        for (QLabel* label : sheet()->page()->findChildren<QLabel*>("summaryTitle")) {
            rows.append(label->text());
        }
        return rows;
    }
    // Texts of every push button on the page, in child order, which is the order the expectations
    // list them in.
    QStringList buttons() const {
        QStringList titles;
        for (QPushButton* button : sheet()->page()->findChildren<QPushButton*>()) {
            titles.append(button->text());
        }
        return titles;
    }

    // A successful report: three files, 12 MB, 80 s, to a fixed destination.
    static CopyService::Report report() {
        CopyService::Report report;
        report.destination = "/media/Backup";
        report.copied = 3;
        report.copiedBytes = 12'000'000;
        report.duration = 80s;
        return report;
    }

    // Ends an export of two files, of the marked photos or not.
    void finishExportOfTwo(bool ofMarkedPhotos) {
        // Marks the job as an export with default settings, which is what makes the report offer
        // sharing.
        library_->setCopyExport(CopyService::Export{std::nullopt, ExportSettings{}});
        library_->setCopiedMarkedPhotos(ofMarkedPhotos);
        CopyService::Report r = report();
        // The summary counts report.copied (3) as exported, while the share tooltip counts these
        // two paths.
        r.exported = {"/media/Backup/a.jpg", "/media/Backup/b.jpg"};
        library_->setCopyState(CopyState::finished(r));
    }
};

TEST_F(CopySheetStatesTest, RunningShowsFilesBytesAndWhereTo) {
    library_->setCopyDestination(QString("/media/Backup/Trip 2024"));
    // One of three files and 100 MB of 300 MB are done, so the bar reads 333, a third of its
    // range.
    library_->setCopyState(CopyState::running({1, 3, 100'000'000, 300'000'000, std::nullopt}));
    ASSERT_NE(sheet(), nullptr);
    // The sheet keeps a fixed width, whatever the length of the destination text.
    EXPECT_EQ(sheet()->width(), CopySheet::sheetWidth);
    EXPECT_EQ(text("title"), "Copying 1 of 3");
    EXPECT_EQ(text("bytes"), "100 MB of 300 MB");
    // Too early for a speed.
    EXPECT_EQ(text("remaining"), "");
    EXPECT_EQ(sheet()->page()->findChild<QProgressBar*>()->value(), 333);
    EXPECT_EQ(sheet()->page()->findChild<ElidedLabel*>("destination")->text(),
              "To /media/Backup/Trip 2024");
    // The export title row belongs to exports only.
    EXPECT_FALSE(shown("exportTitle"));

    // Nothing to measure: an empty bar and zero on both sides.
    library_->setCopyState(CopyState::running({0, 2, 0, 0, std::nullopt}));
    EXPECT_EQ(text("title"), "Copying 0 of 2");
    EXPECT_EQ(text("bytes"), "Zero KB of Zero KB");
    EXPECT_EQ(sheet()->page()->findChild<QProgressBar*>()->value(), 0);

    // An export names itself.
    library_->setCopyExport(CopyService::Export{std::nullopt, ExportSettings{}});
    library_->setCopyState(CopyState::running({1, 2, 10, 20, std::nullopt}));
    EXPECT_EQ(text("title"), "Exporting 1 of 2");
    EXPECT_TRUE(shown("exportTitle"));
    // Default ExportSettings are labelled JPEG.
    EXPECT_EQ(text("exportTitle"), "JPEG");

    // The sheet stays while the job runs.
    sheet()->close();
    // Return is tried after close(), so both ways of dismissing are covered.
    QTest::keyClick(sheet(), Qt::Key_Return);
    EXPECT_TRUE(library_->copyState().isRunning());
    EXPECT_NE(sheet(), nullptr);
}

TEST_F(CopySheetStatesTest, TheReportNamesHowTheJobEnded) {
    struct Case {
        const char* name;
        std::function<void(CopyService::Report&)> change;
        std::optional<QString> interruption;
        QString title;
        QStringList summary;
        bool offersClearMarks;
    };
    // An interruption message outranks cancellation: the same cancelled report reads Copy
    // Interrupted once one is set. Failures and cancellation both withdraw Clear Marks.
    const Case cases[] = {
        {"complete", [](auto&) {}, std::nullopt, "Copy Complete", {"3 copied"}, true},
        {"skipped and renamed",
         [](auto& r) {
             r.skipped = 2;
             r.renamed = 1;
         },
         std::nullopt,
         "Copy Complete",
         {"3 copied", "2 already there", "1 renamed"},
         true},
        {"failures",
         [](auto& r) {
             r.failures = {{"IMG_1.JPG", "Permission denied"}};
         },
         std::nullopt,
         "Copy Finished with Errors",
         {"3 copied", "1 failed"},
         false},
        {"cancelled",
         [](auto& r) { r.wasCancelled = true; },
         std::nullopt,
         "Copy Cancelled",
         {"3 copied"},
         false},
        {"interrupted",
         [](auto& r) { r.wasCancelled = true; },
         QString("The card was removed during the copy."),
         "Copy Interrupted",
         {"3 copied"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, so each case starts from the same inputs whatever the previous case
        // left.
        library_->setCopiedMarkedPhotos(true);
        library_->setCopyInterruption(c.interruption);
        CopyService::Report r = report();
        c.change(r);
        library_->setCopyState(CopyState::finished(r));
        ASSERT_NE(sheet(), nullptr);
        EXPECT_EQ(text("title"), c.title);
        EXPECT_EQ(summary(), c.summary);
        EXPECT_EQ(buttons().contains("Clear Marks"), c.offersClearMarks);
        EXPECT_EQ(shown("interruption"), c.interruption.has_value());
        EXPECT_EQ(shown("failures"), !r.failures.isEmpty());
        // No case here is an export, so none offers sharing.
        EXPECT_FALSE(buttons().contains("Share…"));
        // Return is Done.
        QTest::keyClick(sheet(), Qt::Key_Return);
        EXPECT_TRUE(library_->copyState().isIdle());
        // The sheet closes asynchronously; waiting keeps the next case from reading the old sheet.
        ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
    }
}

TEST_F(CopySheetStatesTest, AnExportOffersToShareItsFiles) {
    // The exported photos were not the marked ones, so their marks are not offered for clearing.
    finishExportOfTwo(false);
    EXPECT_EQ(summary(), QStringList{"3 exported"});
    // The page lists its buttons in this order.
    EXPECT_EQ(buttons(), QStringList({"Done", "Show in File Manager", "Share…"}));
    auto* share = sheet()->page()->findChild<QPushButton*>("share");
    EXPECT_EQ(share->toolTip(), "Share the 2 exported files or send them to a device");
    // Marks of another set are not offered for clearing.
    EXPECT_FALSE(buttons().contains("Clear Marks"));
}

// An export of marked photos offers four buttons; each is wide enough for its text.
TEST_F(CopySheetStatesTest, TheReportsButtonsShowTheirWholeTexts) {
    // Exporting the marked photos adds Clear Marks to the three export buttons.
    finishExportOfTwo(true);
    // Widths are final only once the window has been laid out and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet()));
    const QList<QPushButton*> buttons = sheet()->page()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    for (const QPushButton* button : buttons) {
        // The size hint is the text's advance and the style's margins.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // Strictly wider than the text alone, leaving room for the style's margins.
        EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->text().toStdString();
    }
}

TEST_F(CopySheetStatesTest, AJobThatCouldNotStartSaysWhy) {
    // A failed state carries its message word for word into the sheet.
    library_->setCopyState(CopyState::failed("Not enough space: 2 GB needed, 1 GB free."));
    EXPECT_EQ(text("title"), "Couldn't Start Copy");
    EXPECT_EQ(text("message"), "Not enough space: 2 GB needed, 1 GB free.");
    EXPECT_TRUE(sheet()->page()->findChild<QPushButton*>("ok")->isDefault());
    // Escape dismisses the failure and returns the state to idle.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_TRUE(library_->copyState().isIdle());
}

}  // namespace
}  // namespace sorvela
