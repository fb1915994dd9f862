#include "views/common/ModalPanels.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>

#include <utility>

#include "views/common/CompleterClicks.h"

namespace sorvela::ModalPanels {

namespace {

// Main thread only, like every widget.
struct Panels {
    QPointer<QWidget> declaredOrigin;
    int running = 0;
    QList<QPointer<QWidget>> waitingForDeletion;
};

Panels& panels() {
    static Panels state;
    return state;
}

QWidget* origin() {
    if (panels().declaredOrigin != nullptr) {
        return panels().declaredOrigin;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return QApplication::activeModalWidget();
}

// Rejects the panel when the view it was opened from is hidden by the app (a sheet or page
// taken away) or destroyed; the window system minimising a window does not count.
class OriginWatch : public QObject {
public:
    OriginWatch(QWidget* origin, QDialog& panel) : panel_(panel) {
        if (origin != nullptr) {
            origin->installEventFilter(this);
            connect(origin, &QObject::destroyed, this, [this] { panel_.reject(); });
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            panel_.reject();
        }
        return false;
    }

private:
    QDialog& panel_;
};

// Counts a running panel; the last one to close deletes what waited for it, from the
// click that opened it, so the deletion happens only once that click is done.
struct Running {
    Running() { ++panels().running; }
    ~Running() {
        if (--panels().running > 0) {
            return;
        }
        const QList<QPointer<QWidget>> waiting = std::exchange(panels().waitingForDeletion, {});
        for (const QPointer<QWidget>& widget : waiting) {
            if (widget != nullptr) {
                widget->deleteLater();
            }
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

QWidget* owner() {
    QWidget* from = origin();
    QWidget* window = from != nullptr ? from->window() : nullptr;
    // A sheet is a window of its own, parented to the main window it covers.
    while (window != nullptr && window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

int exec(QDialog& panel) {
    const Running running;
    OriginWatch watch(origin(), panel);
    CompleterClicks::passOnOutsideClicks(&panel);
    return panel.exec();
}

void deleteWhenIdle(QWidget* widget) {
    if (panels().running > 0) {
        panels().waitingForDeletion.append(widget);
        return;
    }
    widget->deleteLater();
}

OpenedFrom::OpenedFrom(QWidget* origin) : previous_(panels().declaredOrigin) {
    panels().declaredOrigin = origin;
}

OpenedFrom::~OpenedFrom() {
    panels().declaredOrigin = previous_;
}

}  // namespace sorvela::ModalPanels
