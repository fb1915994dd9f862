#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "models/LightAdjustments.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sorvela {

class CenteredSlider;

// One row of the Light section: the slider's title, its value as a button that turns
// into a text field for typing a number, and a centred slider. A double-click anywhere on
// the row sets the value back to 0. The value lives in the edit store; the row reads and
// writes it through the binding it is given for the focused photo.
class AdjustmentSlider : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<double()> get;
        std::function<void(double)> set;
    };

    explicit AdjustmentSlider(LightAdjustments::Slider slider, QWidget* parent = nullptr);

    // A new photo's value. Typing still under way is committed to the photo it was
    // typed for, and typing ends.
    void setBinding(Binding binding);
    // Shows the bound value again (after the store changed).
    void refresh();

    // What typing `text` commits: commas read as decimal points and plus signs are
    // dropped; the whole text must be a finite number, which is rounded to the step
    // (halves away from zero) and clamped. None leaves the value as it is.
    static std::optional<double> typedValue(const QString& text, LightAdjustments::Slider slider);

    LightAdjustments::Slider slider() const { return slider_; }
    bool isTyping() const;
    QPushButton* valueButton() const { return valueButton_; }
    QLineEdit* valueField() const { return valueField_; }
    CenteredSlider* centeredSlider() const { return centred_; }

    void beginTyping();
    void commit();
    void endTyping();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double value() const;
    void setValue(double value);
    void showValue();

    LightAdjustments::Slider slider_;
    Binding binding_;
    // The binding typing started with: a typed value belongs to that photo.
    std::optional<Binding> typingBinding_;
    QLabel* title_;
    QStackedWidget* valueStack_;
    QPushButton* valueButton_;
    QLineEdit* valueField_;
    CenteredSlider* centred_;
};

}  // namespace sorvela
