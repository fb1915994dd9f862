#include "views/shell/SheetPresenter.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace sorvela {

SheetPresenter::SheetPresenter(QWidget* host, Behaviour behaviour)
    : QObject(host), host_(host), behaviour_(std::move(behaviour)) {}

SheetPresenter::~SheetPresenter() { delete sheet_; }

void SheetPresenter::update() {
    const bool presented = behaviour_.isPresented();
    if (presented && sheet_ == nullptr && host_->isVisible()) {
        QDialog* sheet = behaviour_.make(host_->window());
        if (sheet == nullptr) {
            return;
        }
        sheet_ = sheet;
        sheet->setWindowModality(Qt::WindowModal);
        sheet->installEventFilter(this);
        connect(sheet, &QDialog::finished, this, &SheetPresenter::sheetFinished);
        sheet->open();
    } else if (!presented && sheet_ != nullptr) {
        QDialog* sheet = sheet_;
        sheet_ = nullptr;
        disconnect(sheet, nullptr, this, nullptr);
        sheet->removeEventFilter(this);
        sheet->hide();
        sheet->deleteLater();
    }
}

bool SheetPresenter::eventFilter(QObject* watched, QEvent* event) {
    // Other events reach the filter even while the sheet is being destroyed with its window,
    // when it is no longer a dialog to compare with.
    if (event->type() != QEvent::Close && event->type() != QEvent::KeyPress) {
        return false;
    }
    if (watched != sheet_ || behaviour_.mayDismiss()) {
        return false;
    }
    if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        return true;
    }
    return false;
}

void SheetPresenter::sheetFinished() {
    if (sheet_ != nullptr) {
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (behaviour_.isPresented()) {
        if (behaviour_.mayDismiss()) {
            behaviour_.dismiss();
        } else {
            // Something closed the sheet while it must stay (a running copy): bring it back.
            update();
        }
    }
}

}  // namespace sorvela
