#include "views/shell/SheetPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "views/common/ModalPanels.h"
#include "views/common/WindowPlacement.h"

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
        QWidget* window = host_->window();
        QWidget* focus = QApplication::focusWidget();
        focusBeforeSheet_ = focus != nullptr && focus->window() == window ? focus
                                                                          : window->focusWidget();
        sheet->setWindowModality(Qt::WindowModal);
        // Over the window, centred, as its page changes place it again (`CopySheet`).
        WindowPlacement::centreOver(sheet, window);
        sheet->installEventFilter(this);
        connect(sheet, &QDialog::finished, this, &SheetPresenter::sheetFinished);
        sheet->open();
    } else if (!presented && sheet_ != nullptr) {
        QDialog* sheet = sheet_;
        sheet_ = nullptr;
        disconnect(sheet, nullptr, this, nullptr);
        sheet->removeEventFilter(this);
        sheet->hide();
        // A panel opened from the sheet may still run, with the sheet's button under it.
        ModalPanels::deleteWhenIdle(sheet);
        returnFocus();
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
        ModalPanels::deleteWhenIdle(sheet_);
        sheet_ = nullptr;
    }
    if (behaviour_.isPresented()) {
        if (!behaviour_.mayDismiss()) {
            // Something closed the sheet while it must stay (a running copy): bring it back.
            update();
            return;
        }
        behaviour_.dismiss();
    }
    returnFocus();
}

void SheetPresenter::returnFocus() {
    // Left to itself the window system may activate another window, or the window may
    // give its focus to the first control in it (the source list), and a photo key
    // pressed next would then do nothing. Once the sheet's own closing has settled,
    // the window and the control that had the keys get them back.
    QTimer::singleShot(0, this, [this, focus = focusBeforeSheet_] {
        QWidget* window = host_->window();
        if (sheet_ != nullptr || !window->isVisible()) {
            return;
        }
        window->activateWindow();
        if (focus != nullptr && focus->isVisible() && focus->isEnabled()) {
            focus->setFocus(Qt::OtherFocusReason);
        }
    });
}

}  // namespace sorvela
