/*
 * Makes a click on the slider's track jump the value to that spot, then lets the ordinary press
 * handling run. The override works out where the handle would sit if centred under the pointer and
 * moves it there. It then passes the same press to QSlider, which now finds the pointer on the
 * handle and starts a drag, so the handle follows the pointer until release.
 */
#include "views/loupe/TimelineSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace sorvela {

TimelineSlider::TimelineSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TimelineSlider::mousePressEvent(QMouseEvent* event) {
    // Only the left button jumps, and only when the range holds more than one value; any other
    // press goes straight to QSlider.
    if (event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QPoint at = event->position().toPoint();
        if (!handle.contains(at)) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
            // The handle is centred on the place clicked, so that the press below takes
            // hold of it.
            const int span = groove.width() - handle.width();
            // For example, a groove at x 10 and 210 wide with a 10-wide handle gives a span of
            // 200; a click at x 115 gives offset 100, so the value lands mid-range.
            const int offset = at.x() - groove.x() - handle.width() / 2;
            setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, span,
                                                              option.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

}  // namespace sorvela
