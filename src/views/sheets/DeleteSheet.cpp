/*
 * Shows the confirmation dialog for a pending deletion, built once and redrawn from the library.
 * Static helpers word the title, the fitted title, the button and the list of file kinds from the
 * items and the permanence flag. The constructor lays out the widgets and connects four library
 * signals to refresh. refresh rebuilds every text, the symbol colour, the preview and the
 * paired-files checkbox from the library. The user's choices go back to the library: the checkbox
 * sets the paired-files flag, Confirm calls confirmDeletion, and Cancel or Escape clears the
 * pending deletion. The dialog itself holds no deletion state.
 */
#include "views/sheets/DeleteSheet.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/ElidedText.h"
#include "views/sheets/DeletePreviewStrip.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/SheetStyle.h"

namespace sorvela {

namespace {

// A name fills the single-file sentence. fittedTitle passes an empty name to measure the
// surrounding words alone.
QString titleNaming(const QString& name, bool permanently) {
    return Texts::format(
        Texts::localized(permanently ? "Permanently delete “%@”?" : "Move “%@” to the Trash?"),
        {name});
}

}  // namespace

// A single item is named; any other count, zero included, uses the count form.
QString DeleteSheet::title(const QList<PhotoItem>& items, bool permanently) {
    if (items.size() == 1) {
        return titleNaming(FileURL::fileName(items.first().url).toString(), permanently);
    }
    return Texts::format(Texts::localized(permanently ? "Permanently delete %lld files?"
                                                      : "Move %lld files to the Trash?"),
                         {QString::number(items.size())});
}

QString DeleteSheet::fittedTitle(const QList<PhotoItem>& items, bool permanently,
                                 const QFontMetricsF& metrics, qreal width) {
    // A title covering several files has no name to shorten.
    if (items.size() != 1) {
        return title(items, permanently);
    }
    // The name gives way in its middle, keeping its extension, so that the sentence fits on
    // one line and still tells which file goes. Where the words around it leave too little
    // room, the name keeps at least half a line and the words wrap.
    const qreal room = width - metrics.horizontalAdvance(titleNaming(QString(), permanently));
    const QString name = FileURL::fileName(items.first().url).toString();
    return titleNaming(ElidedText::middle(name, metrics, std::max(room, width / 2)), permanently);
}

QString DeleteSheet::buttonTitle(qsizetype total, bool permanently) {
    // Exactly one file gets a plain verb; any other count uses the counted form, for example
    // "Delete 3 Files".
    if (total == 1) {
        return permanently ? Texts::localized("Delete") : Texts::localized("Move to Trash");
    }
    return Texts::format(
        Texts::localized(permanently ? "Delete %lld Files" : "Move %lld Files to Trash"),
        {QString::number(total)});
}

// A raw file of any extension counts as "RAW"; others count by their upper-cased extension. The
// set drops duplicates and sorting fixes the order: a raw file, b.jpg and c.JPG give "JPG/RAW".
QString DeleteSheet::kinds(const QList<PhotoItem>& items) {
    QSet<QString> kinds;
    for (const PhotoItem& item : items) {
        if (MediaKinds::ofPath(item.url) == MediaKind::raw) {
            kinds.insert(QStringLiteral("RAW"));
        } else {
            kinds.insert(FileURL::pathExtension(item.url).toString().toUpper());
        }
    }
    QStringList sorted(kinds.begin(), kinds.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(u'/');
}

DeleteSheet::DeleteSheet(LibraryViewModel& library, QWidget* parent)
    : QDialog(parent),
      library_(library),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      preview_(new DeletePreviewStrip(this)),
      explanation_(new QLabel(this)),
      pairedFiles_(new QCheckBox(this)),
      cancel_(new QPushButton(Texts::localized("Cancel"), this)),
      confirm_(new QPushButton(this)) {
    setObjectName(QStringLiteral("deleteSheet"));
    // Window-modal, so the sheet blocks only its parent window.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(SheetStyle::padding, SheetStyle::padding, SheetStyle::padding,
                               SheetStyle::padding);
    layout->setSpacing(SheetStyle::spacing);

    title_->setObjectName(QStringLiteral("title"));
    layout->addLayout(SheetStyle::titleRow(icon_, title_));
    layout->addWidget(preview_);

    explanation_->setObjectName(QStringLiteral("explanation"));
    explanation_->setWordWrap(true);
    explanation_->setTextFormat(Qt::PlainText);
    layout->addWidget(explanation_);

    pairedFiles_->setObjectName(QStringLiteral("pairedFiles"));
    pairedFiles_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(pairedFiles_);
    // The checkbox only reports to the library; refresh sets its checked state back under a signal
    // blocker.
    connect(pairedFiles_, &QCheckBox::toggled, this,
            [this](bool on) { library_.setDeletesPairedFiles(on); });

    cancel_->setObjectName(QStringLiteral("cancel"));
    confirm_->setObjectName(QStringLiteral("confirm"));
    for (QPushButton* button : {cancel_, confirm_}) {
        SheetStyle::makePlain(button);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
    // Cancel goes through reject, which clears the pending deletion in the library instead of
    // closing the dialog directly.
    connect(cancel_, &QPushButton::clicked, this, &DeleteSheet::reject);
    // Confirm hands the deletion to the library; the button does not close anything here.
    connect(confirm_, &QPushButton::clicked, this, [this] { library_.confirmDeletion(); });

    // Each of these four changes can alter the items, the paired files, the wording or the
    // colours, so each one triggers a full refresh.
    for (auto signal :
         {&LibraryViewModel::pendingDeletionChanged, &LibraryViewModel::deletesPairedFilesChanged,
          &LibraryViewModel::deletesPermanentlyChanged, &LibraryViewModel::itemsChanged}) {
        connect(&library_, signal, this, &DeleteSheet::refresh);
    }
    refresh();
}

void DeleteSheet::refresh() {
    // No pending deletion is treated as an empty list.
    const QList<PhotoItem> items = library_.pendingDeletion().value_or(QList<PhotoItem>());
    const QList<PhotoItem> paired = library_.pairedFiles(items);
    // Paired files count toward the button's total only when they will be deleted: 3 photos with 3
    // paired files and the box on give "Delete 6 Files".
    const qsizetype total = items.size() + (library_.deletesPairedFiles() ? paired.size() : 0);
    const bool permanently = library_.deletesPermanently();

    // The sheet's width is fixed, and so is the room its title has beside the symbol.
    const int titleWidth =
        sheetWidth - 2 * SheetStyle::padding - SheetStyle::symbolSize - SheetStyle::titleSpacing;
    // The whole title goes to the accessible name and, when shortened, to the tooltip; the fitted
    // one is what the label shows.
    const QString wholeTitle = title(items, permanently);
    const QString shownTitle =
        fittedTitle(items, permanently, QFontMetricsF(title_->font()), titleWidth);
    title_->setText(shownTitle);
    // A tooltip is set only when the shown title was shortened.
    title_->setToolTip(shownTitle == wholeTitle ? QString() : plainToolTip(wholeTitle));
    title_->setAccessibleName(wholeTitle);
    SheetStyle::setSymbol(icon_, QStringLiteral("trash.fill"),
                          permanently ? QColor(Qt::red) : SheetStyle::secondaryColor(*this));
    // The preview shows only the pending items, not their paired files.
    preview_->setItems(items);
    explanation_->setText(
        permanently ? Texts::localized("This can’t be undone: files on a memory card are erased, "
                                       "not moved to the Trash, so their space is freed at once.")
                    : Texts::localized("The files are moved to the Trash, where they can be put "
                                       "back from the file manager."));

    // The checkbox is hidden when no paired files exist, and its texts are set only when it shows.
    pairedFiles_->setVisible(!paired.isEmpty());
    if (!paired.isEmpty()) {
        pairedFiles_->setText(withoutMnemonics(Texts::format(
            Texts::localized("Also delete the matching %@ with the same name (%lld files)"),
            {kinds(paired), QString::number(paired.size())})));
        QStringList names;
        // The tooltip names at most maximumPairedNames files and adds an ellipsis when there are
        // more.
        for (const PhotoItem& file : paired.mid(0, maximumPairedNames)) {
            names.append(FileURL::fileName(file.url).toString());
        }
        pairedFiles_->setToolTip(
            plainToolTip(names.join(QStringLiteral(", ")) +
                         (paired.size() > maximumPairedNames ? QStringLiteral("…") : QString())));
        // Blocking toggled while syncing keeps setDeletesPairedFiles from firing back into the
        // library and refreshing again.
        const QSignalBlocker quiet(pairedFiles_);
        pairedFiles_->setChecked(library_.deletesPairedFiles());
    }
    confirm_->setText(withoutMnemonics(buttonTitle(total, permanently)));
    // The height follows the wrapped texts and the checkbox appearing or disappearing.
    adjustSize();
}

void DeleteSheet::reject() {
    // QDialog::reject is not called; clearing the pending deletion is all this does.
    library_.setPendingDeletion(std::nullopt);
}

void DeleteSheet::keyPressEvent(QKeyEvent* event) {
    // Swallowing Return and Enter keeps QDialog's handling, which presses the default or focused
    // auto-default button, from running for them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace sorvela
