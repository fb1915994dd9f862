#include "views/common/AccessibleSlider.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <cmath>

namespace sorvela {

namespace {

class SliderInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    SliderInterface(QWidget* widget, AccessibleSlider* slider)
        : QAccessibleWidget(widget, QAccessible::Slider), slider_(slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return QString::number(slider_->shownValue());
        }
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider_->shownValue(); }

    void setCurrentValue(const QVariant& value) override {
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (isNumber && std::isfinite(number)) {
            slider_->moveToShownValue(number);
        }
    }

    QVariant maximumValue() const override { return slider_->shownRange().upper; }
    QVariant minimumValue() const override { return slider_->shownRange().lower; }
    QVariant minimumStepSize() const override { return slider_->shownRange().step; }

private:
    AccessibleSlider* slider_;  // the widget itself, which outlives its interface
};

// Qt asks with each class of an object's ancestry, most derived first, so a QSlider that is
// also an AccessibleSlider is found here before Qt's own slider interface would take it.
QAccessibleInterface* sliderInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* slider = dynamic_cast<AccessibleSlider*>(object);
    return widget && slider ? new SliderInterface(widget, slider) : nullptr;
}

}  // namespace

AccessibleSlider::AccessibleSlider() {
    static const bool installed = (QAccessible::installFactory(&sliderInterface), true);
    Q_UNUSED(installed);
}

}  // namespace sorvela
