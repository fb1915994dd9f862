/*
 * Shows one image that can be panned and zoomed, in document points (photo pixels divided by the
 * device pixel ratio). origin_ is the document point at the view's top-left and magnification_ is
 * view points per document point. Zoom requests, double-clicks, Ctrl/Alt wheel turns and pinches
 * ask ZoomController for a move. go() then either animates it on a timer paced to the screen's
 * refresh or applies it through setMagnification, which keeps an anchor point still and keeps the
 * origin in bounds. report() updates the hand cursor and queues zoomChanged. Large images get
 * reduced copies made on a background task, which paintEvent uses when drawing far below full
 * size.
 */
#include "views/loupe/ZoomableImageView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/TaskExecutor.h"
#include "utilities/FutureCompletion.h"

namespace sorvela {

namespace {

// Images at least this long on a side get reduced copies for far-out zooms.
constexpr int reducedCopiesFromLongSide = 2 * ReducedCopies::smallestLongSide;
// Plain scrolling pans this many points per wheel notch.
constexpr double pointsPerWheelNotch = 60.0;

}  // namespace

ZoomableImageView::ZoomableImageView(const std::optional<ZoomRequest>& pending, QWidget* parent)
    : QWidget(parent), gate_(pending) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The ratio is cached so that followDevicePixelRatio() can notice a move to a screen with
    // another ratio.
    devicePixelRatio_ = devicePixelRatioF();
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &ZoomableImageView::stepAnimation);
}

ZoomableImageView::~ZoomableImageView() {
    reducing_.request_stop();
}

void ZoomableImageView::display(const QImage& image, QSize pixelSize) {
    // A new image is taken only when its cache key or nullness differs, so passing the same image
    // again keeps its reduced copies.
    if (image.cacheKey() != image_.cacheKey() || image.isNull() != image_.isNull()) {
        image_ = image;
        // Reduced copies already made for this image's key are kept.
        if (!reduced_ || reduced_->sourceKey() != image_.cacheKey()) {
            reduced_.reset();
            makeReducedCopies();
        }
        update();
    }
    // pixelSize_ is the photo's own size and can differ from image_'s, so an image of another
    // resolution for the same photo keeps the zoom. Only a new positive size refits, and it does
    // so at once.
    if (pixelSize.width() > 0 && pixelSize.height() > 0 && pixelSize != pixelSize_) {
        pixelSize_ = pixelSize;
        fitAtOnce();
    }
}

void ZoomableImageView::clear() {
    stopAnimation();
    reducing_.request_stop();
    reduced_.reset();
    image_ = QImage();
    // Emptying the pixel size makes the next display() with a real size refit.
    pixelSize_ = QSize();
    update();
}

void ZoomableImageView::setZoomRequest(const std::optional<ZoomRequest>& request) {
    if (const auto command = gate_.accept(request)) {
        perform(*command);
    }
}

void ZoomableImageView::perform(ZoomRequest::Command command) {
    // The fit is worked out again before each move, because the view may have been resized since
    // the last one.
    controller_.setFit(currentFit());
    go(controller_.move(command));
}

void ZoomableImageView::toggleZoom(std::optional<QPointF> viewPoint) {
    controller_.setFit(currentFit());
    std::optional<QPointF> point;
    if (viewPoint) {
        // The clicked point is taken in document points before the zoom moves it.
        point = documentPointAt(*viewPoint);
    }
    go(controller_.toggle(point.has_value()), point);
}

QSizeF ZoomableImageView::documentSize() const {
    // For example, 4000×3000 pixels at ratio 2 is 2000×1500 points.
    return QSizeF(pixelSize_) / devicePixelRatio_;
}

QPointF ZoomableImageView::documentPointAt(QPointF viewPoint) const {
    // With origin (100, 50) and magnification 2, view point (40, 20) is document point (120, 60).
    return origin_ + viewPoint / magnification_;
}

QPointF ZoomableImageView::visibleMiddle() const {
    return documentPointAt(QPointF(width() / 2.0, height() / 2.0));
}

QPointF ZoomableImageView::snappedOrigin() const {
    // Rounds the origin to whole device pixels at the current scale: at magnification 1 and ratio
    // 2, an origin of 10.3 is 20.6 device pixels, which becomes 21, so the origin becomes 10.5.
    const double toDevice = magnification_ * devicePixelRatio_;
    return QPointF(std::round(origin_.x() * toDevice) / toDevice,
                   std::round(origin_.y() * toDevice) / toDevice);
}

// The part of the photo on screen, in photo pixels and clipped to the photo, is taken from the
// snapped origin, as paintEvent uses.
QRectF ZoomableImageView::visiblePhotoRect() const {
    const QRectF visible(snappedOrigin(), QSizeF(size()) / magnification_);
    const QRectF document(QPointF(0, 0), documentSize());
    const QRectF shown = visible.intersected(document);
    return QRectF(shown.topLeft() * devicePixelRatio_, shown.size() * devicePixelRatio_);
}

QPointF ZoomableImageView::photoPointAt(QPointF viewPoint) const {
    return documentPointAt(viewPoint) * devicePixelRatio_;
}

QPointF ZoomableImageView::viewPointOf(QPointF photoPoint) const {
    // Inverse of photoPointAt(): photo pixels back to view points through the unsnapped origin.
    return (photoPoint / devicePixelRatio_ - origin_) * magnification_;
}

double ZoomableImageView::currentFit() const {
    return ZoomController::fitMagnification(documentSize(), QSizeF(size()));
}

void ZoomableImageView::go(const ZoomController::Move& move, std::optional<QPointF> point) {
    QPointF anchor;
    switch (move.anchor) {
        case ZoomController::Anchor::point:
            // A point anchor without a point falls back to the middle of what is visible.
            anchor = point.value_or(visibleMiddle());
            break;
        case ZoomController::Anchor::visibleMiddle:
            anchor = visibleMiddle();
            break;
        case ZoomController::Anchor::imageMiddle:
            anchor = QRectF(QPointF(0, 0), documentSize()).center();
            break;
    }
    // The target is set before moving, so isAtFit() already describes the destination when
    // report() and the resize handling read it.
    controller_.setTarget(move.magnification);
    // A new animated move during one still running starts again from the current magnification and
    // keeps the running timer.
    if (move.animated && isVisible() && magnification_ > 0) {
        if (!animation_) {
            animation_.emplace();
        }
        animation_->from = magnification_;
        animation_->to = move.magnification;
        animation_->anchor = anchor;
        animation_->clock.start();
        if (!frameTimer_.isActive()) {
            const QScreen* shownOn = screen();
            const double hertz = shownOn ? shownOn->refreshRate() : 60.0;
            // The interval follows the screen's refresh: 60 Hz gives 17 ms and 120 Hz gives 8 ms,
            // never under 1 ms.
            frameTimer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / hertz))));
        }
    } else {
        stopAnimation();
        setMagnification(move.magnification, anchor);
    }
    // The destination is reported, not each animated step, so the host hears the target at once.
    report(move.magnification);
}

void ZoomableImageView::setMagnification(double magnification, QPointF anchor) {
    // Keeps the anchor at the same screen spot. With anchor (100, 100), origin (0, 0) and
    // magnification 1, it sits at (100, 100) on screen; at magnification 2 the origin becomes (50,
    // 50), and (100 - 50) × 2 is still 100.
    const QPointF onScreen = (anchor - origin_) * magnification_;
    magnification_ = magnification;
    origin_ = anchor - onScreen / magnification_;
    constrainOrigin();
    update();
}

void ZoomableImageView::constrainOrigin() {
    const QSizeF document = documentSize();
    const QSizeF visible = QSizeF(size()) / magnification_;
    auto constrain = [](double origin, double documentLength, double visibleLength) {
        if (visibleLength > documentLength) {
            // An axis where the document is shorter than the view gets a negative origin that
            // centres it: a 500-point document in an 800-point view gives -150.
            return (documentLength - visibleLength) / 2.0;  // centred
        }
        // Otherwise the view may not go past either edge of the document.
        return std::clamp(origin, 0.0, documentLength - visibleLength);
    };
    origin_.setX(constrain(origin_.x(), document.width(), visible.width()));
    origin_.setY(constrain(origin_.y(), document.height(), visible.height()));
}

void ZoomableImageView::panBy(QPointF viewDelta) {
    // Dragging 10 points right at magnification 2 moves the origin 5 document points left, so the
    // image follows the pointer.
    origin_ -= viewDelta / magnification_;
    constrainOrigin();
    update();
}

void ZoomableImageView::fitAtOnce() {
    controller_.setFit(currentFit());
    ZoomController::Move move = controller_.fitMove();
    // Not animated: after a new size or ratio, animating from the old scale would start from a
    // zoom that no longer fits.
    move.animated = false;
    go(move);
}

void ZoomableImageView::stopAnimation() {
    animation_.reset();
    frameTimer_.stop();
}

void ZoomableImageView::stepAnimation() {
    // A timer tick left over after the animation was reset only stops the timer.
    if (!animation_) {
        stopAnimation();
        return;
    }
    const double elapsed = animation_->clock.nsecsElapsed() / 1e9;
    const double magnification =
        ZoomController::animatedMagnification(animation_->from, animation_->to, elapsed);
    const QPointF anchor = animation_->anchor;
    const bool done = elapsed >= ZoomController::animationSeconds;
    // The last step lands exactly on the destination rather than on the curve's value at that
    // moment.
    setMagnification(done ? animation_->to : magnification, anchor);
    if (done) {
        stopAnimation();
    }
}

void ZoomableImageView::report(double magnification) {
    const bool pannable = !controller_.isAtFit();
    if (pannable != isPannable_) {
        isPannable_ = pannable;
        // The cursor is not changed mid-drag; mouseReleaseEvent sets it when the drag ends.
        if (!lastDragPoint_) {
            pannable ? setCursor(Qt::OpenHandCursor) : unsetCursor();
        }
    }
    if (const auto state = controller_.report(magnification)) {
        // The host hears of it after the event that caused it, so it may change its own
        // state in return.
        QMetaObject::invokeMethod(
            this, [this, state = *state] { emit zoomChanged(state); }, Qt::QueuedConnection);
    }
}

void ZoomableImageView::followDevicePixelRatio() {
    const double ratio = devicePixelRatioF();
    if (ratio == devicePixelRatio_) {
        return;
    }
    devicePixelRatio_ = ratio;
    if (!pixelSize_.isEmpty()) {
        // The photo's size in points changed: the old zoom means something else now.
        fitAtOnce();
    }
}

void ZoomableImageView::makeReducedCopies() {
    reducing_.request_stop();
    // A fresh stop source for each image means stopping the old task cannot stop the new one.
    reducing_ = std::stop_source();
    // Smaller images get no copies; reduced_ stays empty and paint draws from the full image.
    if (std::max(image_.width(), image_.height()) < reducedCopiesFromLongSide) {
        return;
    }
    auto copies = TaskExecutor::shared().run(
        TaskPriority::userInitiated,
        [image = image_] { return std::make_shared<const ReducedCopies>(image); },
        reducing_.get_token());
    applyWhenFinished(copies, this, [this](const std::shared_ptr<const ReducedCopies>& made) {
        // A result is used only if it is not empty and was made from the image still shown; a late
        // result for a replaced image is dropped.
        if (made && !made->isEmpty() && made->sourceKey() == image_.cacheKey()) {
            reduced_ = made;
            update();
        }
    });
}

void ZoomableImageView::paintEvent(QPaintEvent*) {
    // Checking the ratio on every paint catches a move to another screen before anything is drawn.
    followDevicePixelRatio();
    QPainter painter(this);
    const QColor background = palette().color(backgroundRole());
    if (image_.isNull() || pixelSize_.isEmpty()) {
        painter.fillRect(rect(), background);
        return;
    }

    // Work in device pixels, with the origin snapped to them, so that 100 % copies
    // pixels one to one and a pan moves whole pixels.
    const double ratio = devicePixelRatio_;
    const double toDevice = magnification_ * ratio;
    const QPointF origin = snappedOrigin();
    const QRectF document(QPointF(0, 0), documentSize());
    // The part of the document in view, in document points, clipped to the document.
    const QRectF visible = QRectF(origin, QSizeF(size()) / magnification_).intersected(document);
    if (visible.isEmpty()) {
        painter.fillRect(rect(), background);
        return;
    }
    const QRectF canvas(0, 0, width() * ratio, height() * ratio);
    // The target is in device pixels from the canvas corner. When the image is smaller than the
    // view, the target is inset and the background shows around it.
    QRectF target(visible.topLeft() * toDevice - origin * toDevice, visible.size() * toDevice);
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    // The background is painted only where the image does not cover the whole canvas.
    if (!target.contains(canvas)) {
        painter.fillRect(canvas, background);
    }

    QImage source = image_;
    // Maps document points to bitmap pixels, so a bitmap of lower resolution than the photo still
    // spans the whole document. A 1000-pixel-wide image standing for a 4000-pixel photo at ratio 1
    // uses a quarter of each coordinate.
    QRectF sourceRect(visible.left() * image_.width() / document.width(),
                      visible.top() * image_.height() / document.height(),
                      visible.width() * image_.width() / document.width(),
                      visible.height() * image_.height() / document.height());
    const double drawnScale = target.width() / sourceRect.width();
    const bool sharp = ZoomController::usesNearestNeighbour(magnification_);
    // Below half size, when smoothing, a reduced copy is drawn instead, and the source rectangle
    // is scaled by the copy's width relative to image_.
    if (!sharp && reduced_ && drawnScale < 0.5) {
        source = reduced_->forScale(image_, drawnScale);
        const double reduction = double(source.width()) / image_.width();
        sourceRect = QRectF(sourceRect.topLeft() * reduction, sourceRect.size() * reduction);
    }
    const double horizontal = target.width() / sourceRect.width();
    const double vertical = target.height() / sourceRect.height();
    if (std::abs(horizontal - 1.0) < 1e-6 && std::abs(vertical - 1.0) < 1e-6) {
        // One bitmap pixel per device pixel: a straight copy of whole pixels.
        const QRect whole(sourceRect.topLeft().toPoint(), sourceRect.size().toSize());
        painter.drawImage(target.topLeft().toPoint(), source, whole);
        return;
    }
    // Above the sharp threshold smoothing is turned off, so image pixels show as squares.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !sharp);
    painter.drawImage(target, source, sourceRect);
}

void ZoomableImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followDevicePixelRatio();
    controller_.setFit(currentFit());
    // A fitted view is refitted to the new size; any other view keeps its magnification, and only
    // its origin is pulled back into bounds.
    if (controller_.refitAfterLayout(magnification_)) {
        fitAtOnce();
    } else {
        constrainOrigin();
    }
}

void ZoomableImageView::mousePressEvent(QMouseEvent* event) {
    // A drag starts only when the view is pannable; at the fit the press passes through unchanged.
    if (event->button() == Qt::LeftButton && isPannable_) {
        lastDragPoint_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    QWidget::mousePressEvent(event);
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event) {
    if (lastDragPoint_) {
        // The delta is measured from the last move rather than the press, so panBy() gets
        // increments.
        const QPointF delta = event->position() - *lastDragPoint_;
        lastDragPoint_ = event->position();
        panBy(delta);
    }
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (lastDragPoint_ && event->button() == Qt::LeftButton) {
        lastDragPoint_.reset();
        isPannable_ ? setCursor(Qt::OpenHandCursor) : unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        toggleZoom(event->position());
    }
}

void ZoomableImageView::wheelEvent(QWheelEvent* event) {
    // Ctrl or Alt makes the wheel zoom; a plain wheel pans.
    const bool zooms = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool precise = !event->pixelDelta().isNull();
    if (zooms) {
        // Alt turns the wheel sideways on some platforms; take whichever axis moved.
        QPointF delta = precise ? QPointF(event->pixelDelta()) : event->angleDelta() / 120.0;
        double deltaY = delta.y() != 0 ? delta.y() : delta.x();
        if (event->inverted()) {
            deltaY = -deltaY;
        }
        controller_.setFit(currentFit());
        if (const auto move = controller_.scroll(deltaY, precise)) {
            // Zoom is anchored at the document point under the pointer.
            go(*move, documentPointAt(event->position()));
            event->accept();
            return;
        }
    }
    const QPointF delta =
        precise ? QPointF(event->pixelDelta()) : event->angleDelta() / 120.0 * pointsPerWheelNotch;
    panBy(delta);
    event->accept();
}

bool ZoomableImageView::event(QEvent* event) {
    if (event->type() != QEvent::NativeGesture) {
        return QWidget::event(event);
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            stopAnimation();
            break;
        case Qt::ZoomNativeGesture: {
            // The pinch value is a relative change: 0.05 scales by 1.05, kept between the
            // controller's minimum and 8.0.
            const double magnification = std::clamp(magnification_ * (1.0 + gesture->value()),
                                                    controller_.minimumMagnification(),
                                                    ZoomController::maximumMagnification);
            // During the pinch the controller's target is left alone; it learns the result only
            // when the gesture ends.
            setMagnification(magnification, documentPointAt(gesture->position()));
            break;
        }
        case Qt::EndNativeGesture:
            controller_.setFit(currentFit());
            controller_.endLiveMagnify(magnification_);
            report(magnification_);
            break;
        default:
            break;
    }
    // Every native gesture is reported as handled, including types not dealt with here.
    return true;
}

}  // namespace sorvela
