/*
 * Builds the copy sheet's report page for a finished job. The constructor reads the Report
 * together with the library's interruption message, export and marking state. It lays out, in
 * order, a heading with a coloured symbol, an optional interruption message, summary rows, a
 * scrolling failure list and a row of buttons. The buttons either act on files (show them in the
 * file manager, share the export) or end the sheet through CopySheet::dismiss, which returns the
 * library to idle. Beyond the library reference and the Done button, the page keeps no state.
 */
#include "views/sheets/CopyReportView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/ShowInFileManager.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/CopyTexts.h"
#include "views/sheets/SharingController.h"
#include "views/sheets/SheetStyle.h"

namespace sorvela {

namespace {

// The height cap in pixels for the failure list's scroll area, so a long list scrolls instead of
// growing the sheet.
constexpr int failuresHeight = 120;

// Fills a localized pattern's single count: "%lld failed" with 3 gives "3 failed".
QString counted(const char* pattern, qint64 count) {
    return Texts::format(Texts::localized(pattern), {QString::number(count)});
}

}  // namespace

// The checks run in order of precedence: interruption, then cancellation, then failures. A
// cancelled job with failures therefore reads "Copy Cancelled".
QString CopyReportView::title(const CopyService::Report& report, bool interrupted) {
    if (interrupted) {
        return Texts::localized("Copy Interrupted");
    }
    if (report.wasCancelled) {
        return Texts::localized("Copy Cancelled");
    }
    if (!report.failures.isEmpty()) {
        return Texts::localized("Copy Finished with Errors");
    }
    return Texts::localized("Copy Complete");
}

CopyReportView::CopyReportView(LibraryViewModel& library, const CopyService::Report& report,
                               QSet<QString> jobMarks, QWidget* parent)
    : QWidget(parent), library_(library), done_(new QPushButton(Texts::localized("Done"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetStyle::spacing);

    auto* icon = new QLabel(this);
    auto* heading = new QLabel(title(report, library_.copyInterruption().has_value()), this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addLayout(SheetStyle::titleRow(icon, heading));
    // Cancellation or any failure gets the orange warning triangle; otherwise the green check is
    // shown.
    const bool troubled = !report.failures.isEmpty() || report.wasCancelled;
    SheetStyle::setSymbol(icon,
                          troubled ? QStringLiteral("exclamationmark.triangle.fill")
                                   : QStringLiteral("checkmark.circle.fill"),
                          troubled ? QColor(255, 149, 0) : QColor(40, 180, 70));

    // The interruption text is shown as plain, wrapped text under the heading.
    if (const auto& interruption = library_.copyInterruption()) {
        auto* message = new QLabel(*interruption, this);
        message->setObjectName(QStringLiteral("interruption"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
    }

    auto* summary = new QVBoxLayout;
    summary->setSpacing(4);
    // The copied row always appears, even at zero, for example "12 copied" beside "340 MB in 1
    // min, 5 sec". The skipped, renamed and failed rows appear only for counts of one or more.
    const bool exported = library_.copyExport().has_value();
    addSummaryRow(
        summary, counted(exported ? "%lld exported" : "%lld copied", report.copied),
        Texts::format(Texts::localized("%@ in %@"), {Texts::byteCount(report.copiedBytes),
                                                     CopyTexts::duration(report.duration)}));
    if (report.skipped >= 1) {
        addSummaryRow(summary, counted("%lld already there", report.skipped),
                      Texts::localized("skipped (same name and size)"));
    }
    if (report.renamed >= 1) {
        addSummaryRow(summary, counted("%lld renamed", report.renamed),
                      Texts::localized("a different file had the same name"));
    }
    if (!report.failures.isEmpty()) {
        addSummaryRow(summary, counted("%lld failed", report.failures.size()), QString());
    }
    layout->addLayout(summary);

    // Each failure becomes one "name: reason" line in a selectable label. The scroll area keeps
    // its vertical bar always on and stays at most failuresHeight tall. Because the widget is
    // resizable, the label takes the area's width, so word wrap works.
    if (!report.failures.isEmpty()) {
        QStringList lines;
        for (const auto& failure : report.failures) {
            lines.append(
                Texts::format(Texts::localized("%@: %@"), {failure.fileName, failure.reason}));
        }
        // Created without a parent; setWidget below hands it to the scroll area, which owns it.
        auto* list = new QLabel(lines.join(u'\n'));
        list->setObjectName(QStringLiteral("failures"));
        list->setTextFormat(Qt::PlainText);
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        list->setWordWrap(true);
        SheetStyle::makeSecondary(list);
        auto* scroll = new QScrollArea(this);
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setMaximumHeight(failuresHeight);
        scroll->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout;
    auto* show = new QPushButton(Texts::localized("Show in File Manager"), this);
    show->setObjectName(QStringLiteral("showInFileManager"));
    SheetStyle::makePlain(show);
    // Reveals the exported files when there are any, else the job's destination folder. The list
    // is captured by value, so the click does not depend on the report outliving the page.
    const QStringList shown =
        report.exported.isEmpty() ? QStringList{report.destination} : QStringList(report.exported);
    connect(show, &QPushButton::clicked, this, [this, shown] { showInFileManager(shown, this); });
    buttons->addWidget(show);

    // Share appears only when the export produced files. The lambda captures the file list, not
    // the page, and takes the anchor at click time.
    if (!report.exported.isEmpty()) {
        auto* share = new QPushButton(Texts::localized("Share…"), this);
        share->setObjectName(QStringLiteral("share"));
        share->setToolTip(counted("Share the %lld exported files or send them to a device",
                                  report.exported.size()));
        SheetStyle::makePlain(share);
        const QStringList files(report.exported);
        connect(share, &QPushButton::clicked, this, [files] {
            SharingController::showPicker(files, SharingController::currentAnchor());
        });
        buttons->addWidget(share);
    }
    buttons->addStretch();

    // Clear Marks is offered only after a job with no failures and no cancellation, and only when
    // it copied marked photos.
    if (report.failures.isEmpty() && !report.wasCancelled && library_.copiedMarkedPhotos()) {
        auto* clear = new QPushButton(Texts::localized("Clear Marks"), this);
        clear->setObjectName(QStringLiteral("clearMarks"));
        clear->setToolTip(Texts::localized("Unmark the copied photos"));
        SheetStyle::makePlain(clear);
        // Subtracting jobMarks keeps marks added while the job ran: marks {a, b, c} with jobMarks
        // {a, b} leave {c}. The sheet is then dismissed.
        connect(clear, &QPushButton::clicked, this, [this, jobMarks] {
            // Without a record of the job's photos, every mark goes.
            library_.setCheckedIDs(jobMarks.isEmpty() ? QSet<QString>()
                                                      : library_.checkedIDs() - jobMarks);
            CopySheet::dismiss(library_);
        });
        buttons->addWidget(clear);
    }

    done_->setObjectName(QStringLiteral("done"));
    SheetStyle::makeDefault(done_);
    // Done ends the sheet the same way as Escape and closing the window do.
    connect(done_, &QPushButton::clicked, this, [this] { CopySheet::dismiss(library_); });
    buttons->addWidget(done_);
    layout->addLayout(buttons);
}

// A row is a medium-weight title, then a secondary detail only when it is non-empty, then a
// stretch so both sit at the left.
void CopyReportView::addSummaryRow(QVBoxLayout* summary, const QString& title,
                                   const QString& detail) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("summaryTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont medium = titleLabel->font();
    medium.setWeight(QFont::Medium);
    titleLabel->setFont(medium);
    row->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, this);
        detailLabel->setTextFormat(Qt::PlainText);
        SheetStyle::makeSecondary(detailLabel, false);
        row->addWidget(detailLabel);
    }
    row->addStretch();
    summary->addLayout(row);
}

}  // namespace sorvela
