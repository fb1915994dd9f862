#include "views/common/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "bridges/WindowFrameGuard.h"

namespace sorvela::WindowPlacement {

namespace {

// When the window manager draws no title bar (or has not yet told its size).
constexpr int smallestCascadeStep = 24;

bool isOnScreen(const QWidget* origin) {
    return origin != nullptr && origin->isVisible() && origin->screen() != nullptr;
}

// The frame `window` will have: before it is shown its decorations are unknown, and
// the window manager gives it the same ones as the origin.
QSize frameSize(QWidget* window, const QWidget* origin) {
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }
    return window->size() + (origin->frameGeometry().size() - origin->size());
}

void placeFrame(QWidget* window, const QRect& frame, const QWidget* origin) {
    window->move(WindowFrameGuard::fitted(frame, origin->screen()->availableGeometry()).topLeft());
}

}  // namespace

void centreOver(QWidget* window, const QWidget* origin) {
    if (!isOnScreen(origin)) {
        return;
    }
    QRect frame(QPoint(), frameSize(window, origin));
    frame.moveCenter(origin->frameGeometry().center());
    placeFrame(window, frame, origin);
}

void cascadeFrom(QWidget* window, const QWidget* origin) {
    if (!isOnScreen(origin)) {
        return;
    }
    const int titleBar = origin->geometry().top() - origin->frameGeometry().top();
    const int step = std::max(titleBar, smallestCascadeStep);
    const QRect frame(origin->frameGeometry().topLeft() + QPoint(step, step),
                      frameSize(window, origin));
    placeFrame(window, frame, origin);
}

}  // namespace sorvela::WindowPlacement
