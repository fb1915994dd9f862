/*
 * Connects a centred slider to Qt's accessibility layer. factory gives an interface only for
 * objects that are centred sliders. interface_cast exposes the value interface. Value, range and
 * step are read directly from the slider, and values set by assistive technology go through
 * moveTo, the same path a drag takes.
 */
#include "views/inspectors/CenteredSliderAccessible.h"

#include <cmath>

#include "views/inspectors/CenteredSlider.h"

namespace sorvela {

CenteredSliderAccessible::CenteredSliderAccessible(CenteredSlider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

QAccessibleInterface* CenteredSliderAccessible::factory(const QString& className, QObject* object) {
    // The class name is checked first and the cast confirms it; every other object gets nullptr,
    // so Qt looks elsewhere for its interface.
    if (className == QLatin1String(CenteredSlider::staticMetaObject.className())) {
        if (auto* slider = qobject_cast<CenteredSlider*>(object)) {
            return new CenteredSliderAccessible(slider);
        }
    }
    return nullptr;
}

CenteredSlider* CenteredSliderAccessible::slider() const {
    return static_cast<CenteredSlider*>(widget());
}

void* CenteredSliderAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Without this, assistive technology would not find the value interface; every other type
    // falls through to the widget's own handling.
    if (type == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QString CenteredSliderAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        return QString::number(slider()->value());
    }
    return QAccessibleWidget::text(kind);
}

QVariant CenteredSliderAccessible::currentValue() const {
    return slider()->value();
}

void CenteredSliderAccessible::setCurrentValue(const QVariant& value) {
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Text that is not a number, and infinite or NaN values, are ignored. Anything else is
    // quantized and clamped by moveTo and emits moved.
    if (isNumber && std::isfinite(number)) {
        slider()->moveTo(number);
    }
}

QVariant CenteredSliderAccessible::maximumValue() const {
    return slider()->upper();
}

QVariant CenteredSliderAccessible::minimumValue() const {
    return slider()->lower();
}

QVariant CenteredSliderAccessible::minimumStepSize() const {
    return slider()->step();
}

}  // namespace sorvela
