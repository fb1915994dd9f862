#pragma once

#include <QAccessibleWidget>

namespace sorvela {

class CenteredSlider;

// What assistive technology reads of a centred slider: a standard slider named by its
// accessible name, whose value, range and step are the slider's own numbers. Setting its
// value moves the slider as a drag does.
class CenteredSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CenteredSliderAccessible(CenteredSlider* slider);

    // Makes the interface for centred sliders; installed once by the first slider.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    CenteredSlider* slider() const;
};

}  // namespace sorvela
