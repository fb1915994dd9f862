#include "bridges/WindowFrameGuard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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

bool WindowFrameGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        QTimer::singleShot(0, this, &WindowFrameGuard::fitWindowToScreen);
    }
    return false;
}

}  // namespace sorvela
