#include "views/presets/AmountSlider.h"

#include <algorithm>
#include <cmath>

namespace sorvela {

namespace {

// The slider works in whole steps; this many make the continuous 0 … 1 range.
constexpr int steps = 1000;

}  // namespace

AmountSlider::AmountSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, steps);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        amount_ = double(value) / steps;
        emit moved(amount_);
    });
}

qint64 AmountSlider::percent(double amount) {
    // std::llround rounds halves away from zero.
    return std::llround(amount * 100);
}

void AmountSlider::setAmount(double amount) {
    amount_ = amount;
    const QSignalBlocker quiet(this);
    setValue(int(std::lround(amount * steps)));
}

double AmountSlider::shownValue() const { return double(percent(amount_)); }

AccessibleSlider::Range AmountSlider::shownRange() const { return {0, 100, 1}; }

void AmountSlider::moveToShownValue(double value) {
    setValue(int(std::lround(std::clamp(value, 0.0, 100.0) * steps / 100)));
}

}  // namespace sorvela
