#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace sorvela {

// Keeps a window on its screen: each time the window is shown, once it has settled (in a
// later turn of the event loop), a window larger than the screen's available area is
// shrunk to it and one that sticks out is moved in. A window manager frames a window only
// once it is on screen, so a window fitted before that is fitted again when its frame
// arrives. Later moves and resizes by the user are left alone.
class WindowFrameGuard : public QObject {
    Q_OBJECT

public:
    explicit WindowFrameGuard(QWidget* window);

    // `frame` shrunk to fit `available` and then moved inside it.
    static QRect fitted(const QRect& frame, const QRect& available);

    // Fits the window's frame into its screen's available area now.
    void fitWindowToScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isFramed() const;
    void scheduleFit();
    void refitOnceFramed();

    QPointer<QWidget> window_;
    // Whether the last fit took the client area for the frame, the window manager not
    // having framed the window yet.
    bool fittedUnframed_ = false;
};

}  // namespace sorvela
