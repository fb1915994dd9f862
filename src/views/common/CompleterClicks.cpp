#include "views/common/CompleterClicks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace sorvela::CompleterClicks {

namespace {

const auto watcherName = QStringLiteral("outsideClicks");

// Watches a completer's list ahead of the completer, which closes the list on a press
// outside it and keeps the press.
class OutsideClicks : public QObject {
public:
    explicit OutsideClicks(QCompleter* completer) : QObject(completer), completer_(completer) {
        setObjectName(watcherName);
        QAbstractItemView* list = completer->popup();
        // The press is handed on here, so Qt must not hand it on a second time.
        list->setAttribute(Qt::WA_NoMouseReplay);
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) {
            return false;
        }
        auto* list = static_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        if (list->rect().contains(list->mapFromGlobal(global))) {
            return false;
        }
        list->hide();
        // Handed to the window under the pointer, as the window system would have handed
        // the press with no list open, and only within the field's own window: the others
        // are behind the modal panel.
        QWidget* field = completer_->widget();
        QWidget* target = QApplication::widgetAt(global);
        if (field != nullptr && target != nullptr && target->window() == field->window() &&
            field->window()->windowHandle() != nullptr) {
            QWindow* window = field->window()->windowHandle();
            const QPointF local = window->mapFromGlobal(press->globalPosition());
            QMouseEvent handedOn(QEvent::MouseButtonPress, local, local, press->globalPosition(),
                                 press->button(), press->buttons(), press->modifiers(),
                                 press->pointingDevice());
            QCoreApplication::sendEvent(window, &handedOn);
        }
        return true;
    }

private:
    QPointer<QCompleter> completer_;
};

void watchCompleters(QWidget* window) {
    for (QCompleter* completer : window->findChildren<QCompleter*>()) {
        if (completer->findChild<QObject*>(watcherName, Qt::FindDirectChildrenOnly) == nullptr) {
            new OutsideClicks(completer);
        }
    }
}

// A file dialog makes its widgets, the path field's completer among them, as it shows.
class WhenShown : public QObject {
public:
    explicit WhenShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            watchCompleters(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

}  // namespace

void passOnOutsideClicks(QWidget* window) {
    watchCompleters(window);
    new WhenShown(window);
}

}  // namespace sorvela::CompleterClicks
