#pragma once

#include <QAbstractButton>

namespace sorvela {

// A small on/off switch: a rounded track with a knob that sits on the right while on.
// Checkable, never takes keyboard focus; its accessible name says what it switches.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvela
