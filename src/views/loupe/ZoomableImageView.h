#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <stop_token>

#include "models/ZoomRequest.h"
#include "views/loupe/ReducedCopies.h"
#include "views/loupe/ZoomController.h"
#include "views/loupe/ZoomState.h"

namespace sorvela {

// The loupe's image area: one bitmap fitted whole into the widget, zoomed up to eight
// times by commands, a double-click, Ctrl- or Alt-scrolling or a pinch, and panned by
// dragging while zoomed in. After every change it reports the zoom to its host.
//
// The bitmap is never redrawn for a zoom or a pan: each paint draws only the part of it
// that is visible, with sharp pixels above 100 % and smoothly below, from a reduced copy
// (made once in the background) when far below 100 %.
//
// Geometry is in "document points": the photo's pixel size divided by the device pixel
// ratio, so that magnification 1.0 shows one photo pixel per device pixel. The clip
// origin is the document point at the widget's top-left corner.
class ZoomableImageView : public QWidget {
    Q_OBJECT

public:
    // `pending` is the request current when the view is made; it is never carried out.
    explicit ZoomableImageView(const std::optional<ZoomRequest>& pending = std::nullopt,
                               QWidget* parent = nullptr);
    ~ZoomableImageView() override;

    // Shows `image` stretched over a photo of `pixelSize`. Only a new pixel size fits
    // the view again; a sharper image of the same size keeps zoom and scroll. A size
    // with a side of 0 or less leaves the zoom alone.
    void display(const QImage& image, QSize pixelSize);
    // Lets the photo go: the next image displayed starts fitted, whatever its size.
    void clear();
    // Carries out a request whose serial is new to this view.
    void setZoomRequest(const std::optional<ZoomRequest>& request);
    void perform(ZoomRequest::Command command);
    // Fit ↔ 100 % around a point of the widget (none: the middle of the view).
    void toggleZoom(std::optional<QPointF> viewPoint);

    const QImage& image() const { return image_; }
    QSize pixelSize() const { return pixelSize_; }
    double magnification() const { return magnification_; }
    const ZoomController& controller() const { return controller_; }
    bool isAnimating() const { return animation_.has_value(); }
    bool hasReducedCopies() const { return reduced_ != nullptr; }
    // The photo pixels (in the photo's pixel size) the view shows.
    QRectF visiblePhotoRect() const;
    QPointF photoPointAt(QPointF viewPoint) const;
    QPointF viewPointOf(QPointF photoPoint) const;

signals:
    // Sent after the event that changed the zoom, only when the whole percentage or the
    // at-fit flag changed.
    void zoomChanged(sorvela::ZoomState state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Animation {
        double from;
        double to;
        QPointF anchor;  // document point
        QElapsedTimer clock;
    };

    QSizeF documentSize() const;
    QPointF documentPointAt(QPointF viewPoint) const;
    QPointF visibleMiddle() const;
    // The clip origin on whole device pixels, as painted.
    QPointF snappedOrigin() const;
    double currentFit() const;
    void go(const ZoomController::Move& move, std::optional<QPointF> point = std::nullopt);
    // Moves to `magnification` keeping `anchor` (a document point) where it is on screen.
    void setMagnification(double magnification, QPointF anchor);
    void constrainOrigin();
    void panBy(QPointF viewDelta);
    void fitAtOnce();
    void stopAnimation();
    void stepAnimation();
    void report(double magnification);
    void followDevicePixelRatio();
    void makeReducedCopies();

    ZoomController controller_;
    ZoomRequestGate gate_;
    QImage image_;
    QSize pixelSize_;
    double devicePixelRatio_ = 1.0;
    double magnification_ = 1.0;
    QPointF origin_;
    bool isPannable_ = false;
    std::optional<QPointF> lastDragPoint_;
    std::optional<Animation> animation_;
    QTimer frameTimer_;
    std::shared_ptr<const ReducedCopies> reduced_;
    std::stop_source reducing_;
};

}  // namespace sorvela
