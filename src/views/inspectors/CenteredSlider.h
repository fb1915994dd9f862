#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "views/common/AccessibleSlider.h"

namespace sorvela {

// A horizontal slider whose bar grows from zero to the value, left for negative values
// and right for positive ones. Dragging moves the value relative to where the drag
// started (a press never makes it jump to the pointer); the whole track spans the whole
// range, or a tenth of it while Alt or Shift is held (window managers often take
// Alt-drag for moving windows, so Shift does the same). Every value it sets is a whole
// multiple of the step, clamped to the range. Assistive technology sees a standard slider
// over the same range and step, and may set its value as a drag does.
class CenteredSlider : public QWidget, public AccessibleSlider {
    Q_OBJECT

public:
    static constexpr int thumbSize = 14;

    CenteredSlider(double lower, double upper, double step, QWidget* parent = nullptr);

    double value() const { return value_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    double step() const { return step_; }
    // Shows `value`; of all listeners only assistive technology hears of it.
    void setValue(double value);
    // Takes the step nearest to `raw` within the range, as the user's own choice.
    void moveTo(double raw);

    // The x of `value` in a slider `width` wide: the thumb's centre never leaves it.
    static double position(double value, double lower, double upper, double width);
    // The nearest multiple of `step` (halves away from zero), clamped to the range.
    static double quantized(double raw, double lower, double upper, double step);

    QSize sizeHint() const override;

    double shownValue() const override { return value_; }
    Range shownRange() const override { return {lower_, upper_, step_}; }
    void moveToShownValue(double value) override { moveTo(value); }

signals:
    // Every value the user sets, by dragging or through assistive technology, even when
    // it stays the same.
    void moved(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double track() const;

    double lower_;
    double upper_;
    double step_;
    double value_ = 0;
    std::optional<double> pressX_;
    std::optional<double> dragStart_;
};

}  // namespace sorvela
