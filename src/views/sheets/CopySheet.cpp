#include "views/sheets/CopySheet.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "views/common/ModalPanels.h"
#include "views/common/WindowPlacement.h"
#include "views/sheets/CopyFailedView.h"
#include "views/sheets/CopyProgressView.h"
#include "views/sheets/CopyReportView.h"
#include "views/sheets/ExportOptionsView.h"
#include "views/sheets/SheetStyle.h"

namespace sorvela {

using Kind = LibraryViewModel::CopyState::Kind;

CopySheet::CopySheet(LibraryViewModel& library, QWidget* parent)
    : QDialog(parent), library_(library) {
    setObjectName(QStringLiteral("copySheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(SheetStyle::padding, SheetStyle::padding, SheetStyle::padding,
                               SheetStyle::padding);
    connect(&library_, &LibraryViewModel::copyStateChanged, this, &CopySheet::follow);
    follow();
}

void CopySheet::follow() {
    const LibraryViewModel::CopyState& state = library_.copyState();
    if (shownKind_ == state.kind()) {
        return;
    }
    shownKind_ = state.kind();
    if (state.isRunning()) {
        jobMarks_ = library_.copiedMarkedPhotos() ? library_.checkedIDs() : QSet<QString>();
    }
    // The old page may be the one whose button led here, or whose panel still runs; it
    // goes once that click is done.
    if (page_ != nullptr) {
        page_->hide();
        ModalPanels::deleteWhenIdle(page_);
        page_ = nullptr;
    }
    switch (state.kind()) {
        case Kind::configuringExport:
            page_ = new ExportOptionsView(library_, this);
            break;
        case Kind::running:
            page_ = new CopyProgressView(library_, this);
            break;
        case Kind::finished:
            page_ = new CopyReportView(library_, state.report().value_or(CopyService::Report()),
                                       jobMarks_, this);
            break;
        case Kind::failed:
            page_ = new CopyFailedView(library_, state.message().value_or(QString()), this);
            break;
        case Kind::idle:
            break;
    }
    if (page_ != nullptr) {
        layout()->addWidget(page_);
        page_->show();
        // The sheet keeps its width unless the page needs more to show its texts whole (a
        // report's row of buttons), and takes the height of its new content.
        setFixedWidth(std::max(sheetWidth, layout()->minimumSize().width()));
        adjustSize();
        // A new size may reach the window system while the window manager is still framing
        // the sheet, when the position Qt last heard of is the frame's corner of the screen
        // (a job that fails at once); placed anew, the sheet stays over its window.
        if (isVisible()) {
            WindowPlacement::centreOver(this, parentWidget());
        }
    }
}

void CopySheet::dismiss(LibraryViewModel& library) {
    if (!library.copyState().isRunning()) {
        library.setCopyState(LibraryViewModel::CopyState::idle());
    }
}

void CopySheet::reject() {
    dismiss(library_);
}

void CopySheet::closeEvent(QCloseEvent* event) {
    event->ignore();
    dismiss(library_);
}

}  // namespace sorvela
