/*
 * Keeps the process-wide display colour space in step with one window's screen. Show events, the
 * shared profile watcher and, after the first show, the platform window's screenChanged all call
 * sync. sync passes the screen's space to apply, which clears both image caches only when the
 * space really changed.
 */
#include "bridges/ScreenColorSpaceObserver.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/ScreenColorProfile.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "utilities/DisplayColorSpace.h"

namespace sorvela {

ScreenColorSpaceObserver::ScreenColorSpaceObserver(QWidget* window)
    : QObject(window), window_(window) {
    window->installEventFilter(this);
    connect(&ScreenProfileWatcher::shared(), &ScreenProfileWatcher::profileChanged, this,
            &ScreenColorSpaceObserver::sync);
    if (window->isVisible()) {
        watchWindowHandle();
        sync();
    }
}

bool ScreenColorSpaceObserver::apply(const QColorSpace& space) {
    if (!DisplayColorSpace::update(space)) {
        return false;
    }
    ThumbnailService::shared().removeAll();
    PreviewService::shared().removeAll();
    return true;
}

void ScreenColorSpaceObserver::sync() {
    QScreen* screen = window_ != nullptr ? window_->screen() : nullptr;
    // The primary screen is used while the window has no screen or is gone; with no screen at all
    // nothing changes.
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    apply(ScreenColorProfile::colorSpace(screen));
}

bool ScreenColorSpaceObserver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) {
        watchWindowHandle();
        sync();
    }
    return false;
}

void ScreenColorSpaceObserver::watchWindowHandle() {
    QWindow* handle = window_ != nullptr ? window_->windowHandle() : nullptr;
    if (watchingHandle_ || handle == nullptr) {
        return;
    }
    watchingHandle_ = true;
    connect(handle, &QWindow::screenChanged, this, &ScreenColorSpaceObserver::sync);
}

}  // namespace sorvela
