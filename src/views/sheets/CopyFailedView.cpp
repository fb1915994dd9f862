/*
 * Fills the copy sheet after a copy could not start, with a warning title, the message as
 * selectable plain text, and two buttons. OK only dismisses the sheet. Choose Another Folder
 * dismisses it, lets the user pick a destination and, if one is chosen, starts the copy again.
 * Both handlers hold the library by reference, so it must outlive the view.
 */
#include "views/sheets/CopyFailedView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/JobDestination.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/SheetStyle.h"

namespace sorvela {

CopyFailedView::CopyFailedView(LibraryViewModel& library, const QString& message, QWidget* parent)
    : QWidget(parent), ok_(new QPushButton(Texts::localized("OK"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetStyle::spacing);

    auto* icon = new QLabel(this);
    auto* title = new QLabel(Texts::localized("Couldn't Start Copy"), this);
    title->setObjectName(QStringLiteral("title"));
    layout->addLayout(SheetStyle::titleRow(icon, title));
    SheetStyle::setSymbol(icon, QStringLiteral("exclamationmark.triangle.fill"),
                          QColor(255, 149, 0));

    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    // PlainText keeps markup-like characters in the message from being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);

    auto* another = new QPushButton(Texts::localized("Choose Another Folder…"), this);
    another->setObjectName(QStringLiteral("chooseAnotherFolder"));
    SheetStyle::makePlain(another);
    ok_->setObjectName(QStringLiteral("ok"));
    SheetStyle::makeDefault(ok_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(another);
    buttons->addStretch();
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [&library] { CopySheet::dismiss(library); });
    // The sheet goes first; the panel and a new job follow on their own.
    connect(another, &QPushButton::clicked, this, [&library] {
        CopySheet::dismiss(library);
        // If no folder is chosen, nothing starts and the sheet is already gone. A retry passes the
        // library's copyExport as startCopy's first argument, where the copy button passes
        // nullopt.
        if (chooseDestinationForJob(library)) {
            library.startCopy(library.copyExport(), std::nullopt);
        }
    });
}

}  // namespace sorvela
