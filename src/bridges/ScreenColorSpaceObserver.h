#pragma once

#include <QColorSpace>
#include <QObject>
#include <QPointer>

class QWidget;

namespace sorvela {

// Keeps the display colour space equal to the colour space of the screen that a window
// is on: when the window moves to another display or the display's profile changes,
// the new space becomes current and the decoded-image caches, drawn for the old one,
// are emptied. Images already on screen stay until their views load them again.
class ScreenColorSpaceObserver : public QObject {
    Q_OBJECT

public:
    // Watches `window` (a top-level widget) for as long as it exists.
    explicit ScreenColorSpaceObserver(QWidget* window);

    // Makes `space` the display colour space; when it differs from the current one,
    // empties the thumbnail and full-resolution caches and returns true.
    static bool apply(const QColorSpace& space);

    // Reads the colour space of the window's screen (or the primary screen) and applies it.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindowHandle();

    QPointer<QWidget> window_;
    bool watchingHandle_ = false;
};

}  // namespace sorvela
