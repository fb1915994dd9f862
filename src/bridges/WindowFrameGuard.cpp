#include "bridges/WindowFrameGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace sorvela {

WindowFrameGuard::WindowFrameGuard(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

QRect WindowFrameGuard::fitted(const QRect& frame, const QRect& available) {
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    // The far limits use the clamped size, so a shrunk window lands fully inside.
    const int x = std::min(std::max(frame.left(), available.left()), available.left() + available.width() - width);
    const int y = std::min(std::max(frame.top(), available.top()), available.top() + available.height() - height);
    return {x, y, width, height};
}

bool WindowFrameGuard::isFramed() const {
    return window_->frameGeometry() != window_->geometry();
}

void WindowFrameGuard::fitWindowToScreen() {
    if (window_ == nullptr) {
        return;
    }
    QScreen* screen = window_->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    fittedUnframed_ = !isFramed();
    const QRect frame = window_->frameGeometry();
    const QRect target = fitted(frame, screen->availableGeometry());
    if (target == frame) {
        return;
    }
    // The window manager's decorations keep their size; only the client area changes.
    const QRect client = window_->geometry();
    const QMargins decorations(client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom());
    window_->setGeometry(target.marginsRemoved(decorations));
}

void WindowFrameGuard::scheduleFit() {
    QTimer::singleShot(0, this, &WindowFrameGuard::fitWindowToScreen);
}

void WindowFrameGuard::refitOnceFramed() {
    // Fitted before the window manager framed the window, its frame was taken for its client
    // area: the title bar may now lie above the screen's top, the bottom border below it.
    // Only that first framing is followed; the window manager's own later changes (a
    // maximised window restored) are its to place.
    if (fittedUnframed_ && isFramed() && window_->windowState() == Qt::WindowNoState) {
        fittedUnframed_ = false;
        scheduleFit();
    }
}

bool WindowFrameGuard::eventFilter(QObject* watched, QEvent* event) {
    if (window_ == nullptr) {
        return false;
    }
    if (watched == window_->windowHandle()) {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            refitOnceFramed();
        }
        return false;
    }
    if (watched != window_) {
        return false;
    }
    if (event->type() == QEvent::Show) {
        // Exposures reach the window's platform window, not the widget.
        if (QWindow* handle = window_->windowHandle()) {
            handle->installEventFilter(this);
        }
        scheduleFit();
    } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
               window_->isVisible()) {
        refitOnceFramed();
    }
    return false;
}

}  // namespace sorvela
