/*
 * Builds the copy sheet's progress page and keeps it in step with the library's copy state. The
 * constructor lays out a title row, a bar, a row with the byte count and the speed and time left,
 * an export title, a destination and Cancel. It then connects copyStateChanged to refresh and
 * calls refresh once, so the page is filled before the first signal. refresh reads the progress,
 * export and destination from the library each time, so the page keeps nothing of the job except
 * the timer started when it was built.
 */
#include "views/sheets/CopyProgressView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/ElidedLabel.h"
#include "views/sheets/CopyTexts.h"
#include "views/sheets/SheetStyle.h"

namespace sorvela {

namespace {
// A range of 0 to 1000 gives the bar tenth-of-a-percent steps and keeps the value within int; for
// example, 250 MB done of 1 GB sets it to 250.
constexpr int barSteps = 1000;
}

CopyProgressView::CopyProgressView(LibraryViewModel& library, QWidget* parent)
    : QWidget(parent),
      library_(library),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      bytes_(new QLabel(this)),
      remaining_(new QLabel(this)),
      exportTitle_(new QLabel(this)),
      destination_(new ElidedLabel(this)),
      cancel_(new QPushButton(Texts::localized("Cancel"), this)) {
    // Must be started before the refresh at the end of the constructor, which reads its elapsed
    // time for the rate.
    started_.start();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetStyle::spacing);

    title_->setObjectName(QStringLiteral("title"));
    layout->addLayout(SheetStyle::titleRow(icon_, title_));
    SheetStyle::setSymbol(icon_, QStringLiteral("doc.on.doc"),
                          palette().color(QPalette::WindowText));

    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);

    auto* byteRow = new QHBoxLayout;
    // Plain text keeps any markup-like characters in localized or formatted strings from being
    // read as rich text.
    for (QLabel* label : {bytes_, remaining_}) {
        label->setTextFormat(Qt::PlainText);
        SheetStyle::makeSecondary(label, false);
    }
    bytes_->setObjectName(QStringLiteral("bytes"));
    remaining_->setObjectName(QStringLiteral("remaining"));
    byteRow->addWidget(bytes_);
    byteRow->addStretch();
    byteRow->addWidget(remaining_);
    layout->addLayout(byteRow);

    exportTitle_->setObjectName(QStringLiteral("exportTitle"));
    exportTitle_->setTextFormat(Qt::PlainText);
    SheetStyle::makeSecondary(exportTitle_);
    layout->addWidget(exportTitle_);

    destination_->setObjectName(QStringLiteral("destination"));
    destination_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(destination_);

    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setToolTip(
        Texts::localized("Stops after the files in progress finish; nothing is left half-copied"));
    SheetStyle::makePlain(cancel_);
    // Escape cancels the job; closing the sheet is not possible while it runs.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    // Cancel only asks the library to cancel; the page changes when the copy state does, since the
    // sheet follows copyStateChanged.
    connect(cancel_, &QPushButton::clicked, this, [this] { library_.cancelCopy(); });

    // The first fill and every later update go through this one method.
    connect(&library_, &LibraryViewModel::copyStateChanged, this, &CopyProgressView::refresh);
    refresh();
}

void CopyProgressView::refresh() {
    const auto progress = library_.copyState().progress();
    // When the state carries no progress, the labels keep what they last showed; nothing is
    // cleared.
    if (!progress) {
        return;
    }
    // Whether an export is set decides both the title's wording and whether the export title row
    // shows.
    const bool exporting = library_.copyExport().has_value();
    title_->setText(Texts::format(
        Texts::localized(exporting ? "Exporting %lld of %lld" : "Copying %lld of %lld"),
        {QString::number(progress->completedFiles), QString::number(progress->totalFiles)}));
    // A total under one byte would divide by zero, so the bar stays at 0. Otherwise doubles carry
    // the ratio: 3 GB of 8 GB gives 375.
    bar_->setValue(progress->totalBytes < 1
                       ? 0
                       : static_cast<int>(barSteps * static_cast<double>(progress->completedBytes) /
                                          static_cast<double>(progress->totalBytes)));
    bytes_->setText(Texts::format(
        Texts::localized("%@ of %@"),
        {Texts::byteCount(progress->completedBytes), Texts::byteCount(progress->totalBytes)}));
    // Before the first byte, or within the first two seconds, there is no estimate, and the label
    // is emptied rather than left stale.
    remaining_->setText(
        CopyTexts::timeRemaining(*progress, static_cast<double>(started_.elapsed()) / 1000.0)
            .value_or(QString()));

    // Absent rows are hidden, and their text is set only when present, so any stale text stays out
    // of sight.
    exportTitle_->setVisible(exporting);
    if (exporting) {
        exportTitle_->setText(library_.copyExport()->title());
    }
    const auto& destination = library_.copyDestination();
    destination_->setVisible(destination.has_value());
    if (destination) {
        destination_->setText(Texts::format(Texts::localized("To %@"), {*destination}));
    }
}

}  // namespace sorvela
