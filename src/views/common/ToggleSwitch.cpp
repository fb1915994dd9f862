/*
 * Draws an on/off switch by hand on a fixed-size checkable button: a pill-shaped track in
 * Highlight when checked, Mid otherwise, with a Base-coloured round knob. The knob sits at the
 * right end when checked and at the left otherwise; QAbstractButton handles the toggling.
 */
#include "views/common/ToggleSwitch.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvela {

namespace {
// Logical pixels; sizeHint returns exactly the track size.
constexpr int trackWidth = 26;
constexpr int trackHeight = 15;
constexpr int knobInset = 2;
}  // namespace

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {trackWidth, trackHeight}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the 26 × 15 track centred if the layout gives the widget more room.
    const QRectF track = QRectF(0, 0, trackWidth, trackHeight)
                             .translated((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0);
    const QPalette& colors = palette();
    QColor trackColor = isChecked() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
    // A disabled switch fades the track to 40% and the knob to 70%.
    if (!isEnabled()) {
        trackColor.setAlphaF(0.4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    // A radius of half the height (7.5) makes both ends fully round.
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // Knob is 15 − 2·2 = 11 across; unchecked it starts at left + 2, checked at left + 26 − 2 − 11
    // = left + 13, leaving 2 each side.
    const qreal knobSize = track.height() - 2 * knobInset;
    const qreal knobX = isChecked() ? track.right() - knobInset - knobSize : track.left() + knobInset;
    QColor knobColor = colors.color(QPalette::Base);
    if (!isEnabled()) {
        knobColor.setAlphaF(0.7);
    }
    painter.setBrush(knobColor);
    painter.drawEllipse(QRectF(knobX, track.top() + knobInset, knobSize, knobSize));
}

}  // namespace sorvela
