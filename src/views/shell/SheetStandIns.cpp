/*
 * Builds two plain dialogs for SheetPresenter from the library model. The copy sheet's text and
 * single button follow each copy-state change, while the delete sheet fixes its count when it is
 * made. Their buttons only change the model; the sheet closes when its presenter sees the state it
 * waits on go away.
 */
#include "views/shell/SheetStandIns.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/shell/Environment.h"

namespace sorvela {

namespace {

// Turns a copy state into one line: progress while running, totals when finished, the failure's
// message, a title while an export is set up, and nothing when idle. A missing progress or report
// counts as 0. Running with 3 of 10 files reads "Copying 3 of 10 files…".
QString copyStateText(const LibraryViewModel::CopyState& state) {
    using Kind = LibraryViewModel::CopyState::Kind;
    switch (state.kind()) {
        case Kind::running: {
            const auto progress = state.progress();
            return Texts::format(Texts::localized("Copying %lld of %lld files…"),
                                 {QString::number(progress ? progress->completedFiles : 0),
                                  QString::number(progress ? progress->totalFiles : 0)});
        }
        case Kind::finished: {
            const auto report = state.report();
            return Texts::format(Texts::localized("%lld copied, %lld skipped, %lld failed."),
                                 {QString::number(report ? report->copied : 0),
                                  QString::number(report ? report->skipped : 0),
                                  QString::number(report ? report->failures.size() : 0)});
        }
        case Kind::failed:
            return state.message().value_or(QString());
        case Kind::configuringExport:
            return Texts::localized("Export");
        case Kind::idle:
            break;
    }
    return {};
}

}  // namespace

QDialog* makeCopySheetStandIn(Environment& environment, QWidget* parent) {
    LibraryViewModel& library = environment.library;
    auto* sheet = new QDialog(parent);
    auto* layout = new QVBoxLayout(sheet);
    auto* text = new QLabel(sheet);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(sheet);
    // The button's text comes from refresh. It is not auto-default, so Return doesn't press it.
    // The box's rejected signal is not wired to the dialog, so a click acts only through the
    // lambda below.
    QPushButton* button = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    button->setAutoDefault(false);
    layout->addWidget(buttons);
    // While a copy runs the button reads Cancel, otherwise Done.
    const auto refresh = [&library, text, button] {
        text->setText(copyStateText(library.copyState()));
        button->setText(library.copyState().isRunning() ? Texts::localized("Cancel")
                                                        : Texts::localized("Done"));
    };
    refresh();
    // The sheet is the connection's context, so updates stop when it is destroyed.
    QObject::connect(&library, &LibraryViewModel::copyStateChanged, sheet, refresh);
    // Cancel asks the running copy to stop. Done returns the state to idle, which ends the sheet.
    QObject::connect(button, &QPushButton::clicked, sheet, [&library] {
        if (library.copyState().isRunning()) {
            library.cancelCopy();
        } else {
            library.setCopyState(LibraryViewModel::CopyState::idle());
        }
    });
    return sheet;
}

QDialog* makeDeleteSheetStandIn(Environment& environment, QWidget* parent) {
    LibraryViewModel& library = environment.library;
    auto* sheet = new QDialog(parent);
    auto* layout = new QVBoxLayout(sheet);
    // The count is read once, so the text keeps the number pending when the sheet was made. With
    // nothing pending it reads 0.
    const qsizetype count = library.pendingDeletion().value_or(QList<PhotoItem>()).size();
    auto* text = new QLabel(
        Texts::format(Texts::localized("Delete %lld files?"), {QString::number(count)}), sheet);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(sheet);
    QPushButton* cancel = buttons->addButton(Texts::localized("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    QPushButton* remove = buttons->addButton(Texts::localized("Delete"), QDialogButtonBox::DestructiveRole);
    remove->setAutoDefault(false);
    // Cancel drops the pending deletion, which closes the sheet through its presenter; Delete
    // hands the deletion to the library.
    QObject::connect(cancel, &QPushButton::clicked, sheet,
                     [&library] { library.setPendingDeletion(std::nullopt); });
    QObject::connect(remove, &QPushButton::clicked, sheet, [&library] { library.confirmDeletion(); });
    layout->addWidget(buttons);
    return sheet;
}

}  // namespace sorvela
