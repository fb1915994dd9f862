/*
 * Implements the centred slider's drawing, dragging and value rules. A press only records where
 * the pointer went down; once it has moved a pixel, the value at that moment becomes the drag's
 * start, and the pointer's distance across the track is mapped onto the range. moveTo quantizes
 * that raw value, shows it and emits moved. setValue on its own repaints and tells assistive
 * technology but emits nothing, so values the row pushes in never come back as user moves.
 */
#include "views/inspectors/CenteredSlider.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sorvela {

CenteredSlider::CenteredSlider(double lower, double upper, double step, QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), step_(step) {
    setFocusPolicy(Qt::NoFocus);
    // The thumb's circle plus its border is thumbSize across, so the fixed height leaves one pixel
    // above and below it.
    setFixedHeight(thumbSize + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CenteredSlider::sizeHint() const { return {160, thumbSize + 2}; }

void CenteredSlider::setValue(double value) {
    // An unchanged value does nothing at all: no repaint and no accessibility event.
    if (value_ != value) {
        value_ = value;
        update();
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, value);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void CenteredSlider::moveTo(double raw) {
    const double value = quantized(raw, lower_, upper_, step_);
    setValue(value);
    // Emitted even when setValue found nothing to change, so every user choice reaches the
    // listeners.
    emit moved(value);
}

double CenteredSlider::position(double value, double lower, double upper, double width) {
    // The thumb's half-width is kept free at each end. For example, width 174 and thumb 14 give a
    // track of 160, so 0 in -100…100 lies at 7 + 160 × 0.5 = 87. The floor of 1 keeps a widget
    // narrower than the thumb from giving a zero or negative track.
    const double track = std::max(width - thumbSize, 1.0);
    return thumbSize / 2.0 + track * (value - lower) / (upper - lower);
}

double CenteredSlider::quantized(double raw, double lower, double upper, double step) {
    // Rounding through the inverse keeps 1.5 at 1.5 rather than 1.5000000000000002.
    const double inverse = std::round(1.0 / step);
    // With step 0.1 the inverse is 10, so 0.234 gives round(2.34) / 10 = 0.2. A step above 2, such
    // as 3, rounds 1/3 to 0 and takes the other branch: 7 gives round(7 / 3) × 3 = 6.
    const double rounded = inverse >= 1 ? std::round(raw * inverse) / inverse : std::round(raw / step) * step;
    return std::clamp(rounded, lower, upper);
}

// The same track as position uses; mouseMoveEvent divides by it, and the floor of 1 keeps that
// division away from zero.
double CenteredSlider::track() const { return std::max(double(width()) - thumbSize, 1.0); }

void CenteredSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centreY = height() / 2.0;
    QColor groove = palette().color(QPalette::WindowText);
    groove.setAlphaF(0.18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(groove);
    // The groove spans the full width, 3 pixels tall around the vertical centre.
    painter.drawRoundedRect(QRectF(0, centreY - 1.5, width(), 3), 1.5, 1.5);

    const double valueX = position(value_, lower_, upper_, width());
    const double zeroX = position(0, lower_, upper_, width());
    painter.setBrush(palette().color(QPalette::WindowText));
    // The filled bar runs between zero's x and the value's x; min and abs make a negative value
    // grow to the left.
    painter.drawRect(QRectF(std::min(zeroX, valueX), centreY - 1.5, std::abs(valueX - zeroX), 3));

    // The thumb is filled with the window colour so it covers the bar beneath it.
    painter.setBrush(palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
    const double radius = thumbSize / 2.0 - 1;  // the border lies inside the circle
    painter.drawEllipse(QPointF(valueX, centreY), radius, radius);
}

void CenteredSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press only records the pointer's x; the value stays where it is until the pointer
        // moves.
        pressX_ = event->position().x();
    }
}

void CenteredSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore();  // a double-click resets the whole row, which handles it
}

void CenteredSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressX_) {
        return;
    }
    const double distance = event->position().x() - *pressX_;
    // Until a drag has begun, moves of under one pixel are ignored, so a plain click never changes
    // the value.
    if (!dragStart_ && std::abs(distance) < 1) {
        return;
    }
    if (!dragStart_) {
        // Fixed at the first real move; every later move is measured from this value and the press
        // point, not added to the last one.
        dragStart_ = value_;
    }
    const bool fine = event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier);
    const double factor = fine ? 0.1 : 1.0;
    // In -100…100 with a track of 160, a 40-pixel move gives 200 × 40 / 160 = 50 from the start,
    // or 5 with Alt or Shift held.
    moveTo(*dragStart_ + factor * (upper_ - lower_) * (distance / track()));
}

void CenteredSlider::mouseReleaseEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    // Both are cleared so the next press starts afresh, and moves without a button held return
    // early.
    pressX_.reset();
    dragStart_.reset();
}

}  // namespace sorvela
