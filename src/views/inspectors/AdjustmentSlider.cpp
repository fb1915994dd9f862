/*
 * Shows one light-adjustment control: a title line with the value as a flat button, over a
 * CenteredSlider. The value lives outside the control, reached through a Binding's get and set
 * functions. refresh reads it back to update the number, its dimming, the slider and the
 * accessible description, so every change ends there. A click on the number swaps in a text field
 * and copies the binding, and commit writes through that copy. Return or focus leaving for good
 * commits, Escape discards, and both paths return to the button through showValue, which also
 * hands the keys back through SearchFocus.
 */
#include "views/inspectors/AdjustmentSlider.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "platform/Texts.h"
#include "utilities/CLocaleNumber.h"
#include "views/common/FocusRules.h"
#include "views/common/SearchFocus.h"
#include "views/inspectors/CenteredSlider.h"

namespace sorvela {

namespace {
// The field and the stack share this width, so swapping between them never resizes the title line.
constexpr int valueFieldWidth = 56;
}

AdjustmentSlider::AdjustmentSlider(LightAdjustments::Slider slider, QWidget* parent)
    : QWidget(parent), slider_(slider) {
    const auto range = LightAdjustments::range(slider);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* titleLine = new QHBoxLayout;
    title_ = new QLabel(LightAdjustments::title(slider), this);
    title_->setTextFormat(Qt::PlainText);
    titleLine->addWidget(title_);
    titleLine->addStretch();

    // The button is the stack's first page, so it shows by default, and the field is the second.
    valueStack_ = new QStackedWidget(this);
    valueButton_ = new QPushButton(this);
    valueButton_->setFlat(true);
    valueButton_->setAutoDefault(false);
    // Clicking the number does not take focus itself. beginTyping moves the focus into the field.
    valueButton_->setFocusPolicy(Qt::NoFocus);
    valueButton_->setCursor(Qt::IBeamCursor);
    valueButton_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    valueButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: right; }"));
    // Read out as what it is; the number itself is its description.
    valueButton_->setAccessibleName(
        Texts::format(Texts::localized("%@ value"), {LightAdjustments::title(slider)}));
    connect(valueButton_, &QPushButton::clicked, this, &AdjustmentSlider::beginTyping);
    valueField_ = new QLineEdit(this);
    valueField_->setPlaceholderText(Texts::localized("Value"));
    valueField_->setAlignment(Qt::AlignRight);
    valueField_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    valueField_->setFixedWidth(valueFieldWidth);
    // The filter routes the field's focus and key events to eventFilter.
    valueField_->installEventFilter(this);
    valueStack_->addWidget(valueButton_);
    valueStack_->addWidget(valueField_);
    valueStack_->setFixedWidth(valueFieldWidth);
    // Fixing the stack to the field's height keeps the line from shifting when the button is
    // swapped for the field.
    valueStack_->setFixedHeight(valueField_->sizeHint().height());
    titleLine->addWidget(valueStack_);
    column->addLayout(titleLine);

    centred_ = new CenteredSlider(range.lower, range.upper, LightAdjustments::step(slider), this);
    centred_->setAccessibleName(LightAdjustments::title(slider));
    // Slider moves go through setValue, so the slider is then set back to whatever value the
    // binding actually stored.
    connect(centred_, &CenteredSlider::moved, this, [this](double value) { setValue(value); });
    column->addWidget(centred_);

    setToolTip(Texts::localized(
        "Drag to adjust (Alt or Shift for fine steps) · click the number to type one · double-click to reset"));
    refresh();
}

void AdjustmentSlider::setBinding(Binding binding) {
    // Typing still in progress is committed to the old binding before the new one takes over.
    if (isTyping()) {
        commit();
    }
    binding_ = std::move(binding);
    refresh();
}

// With no getter, the control shows 0.
double AdjustmentSlider::value() const { return binding_.get ? binding_.get() : 0.0; }

void AdjustmentSlider::setValue(double value) {
    // With no setter, nothing is stored, and refresh snaps the display back to the bound value.
    if (binding_.set) {
        binding_.set(value);
    }
    refresh();
}

void AdjustmentSlider::refresh() {
    const double current = value();
    const QString text = LightAdjustments::format(slider_, current);
    valueButton_->setText(text);
    QPalette colors = valueButton_->palette();
    QColor color = palette().color(QPalette::WindowText);
    // A value of exactly 0 is drawn at 55% opacity.
    color.setAlphaF(current == 0 ? 0.55 : 1.0);
    colors.setColor(QPalette::ButtonText, color);
    valueButton_->setPalette(colors);
    centred_->setValue(current);
    valueButton_->setAccessibleDescription(text);
}

// Trims only spaces and tabs, turns commas into decimal points and removes plus signs, then parses
// in the C locale. For example, " +1,5 " becomes "1.5", which is then quantized to the slider's
// range and step.
std::optional<double> AdjustmentSlider::typedValue(const QString& text, LightAdjustments::Slider slider) {
    QString cleaned = text;
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!cleaned.isEmpty() && blank(cleaned.front())) {
        cleaned.remove(0, 1);
    }
    while (!cleaned.isEmpty() && blank(cleaned.back())) {
        cleaned.chop(1);
    }
    cleaned.replace(u',', u'.').remove(u'+');
    const std::optional<double> number = CLocaleNumber::parse(cleaned.toUtf8());
    // "nan" and "inf" read as numbers but are no value a slider can hold.
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    const auto range = LightAdjustments::range(slider);
    return CenteredSlider::quantized(*number, range.lower, range.upper, LightAdjustments::step(slider));
}

bool AdjustmentSlider::isTyping() const { return typingBinding_.has_value(); }

void AdjustmentSlider::beginTyping() {
    // The binding is copied so that commit knows where the typed value goes.
    typingBinding_ = binding_;
    valueField_->setText(valueButton_->text());
    valueStack_->setCurrentWidget(valueField_);
    valueField_->setFocus(Qt::MouseFocusReason);
    // The field starts with the shown text, all selected, so typing replaces it.
    valueField_->selectAll();
}

void AdjustmentSlider::commit() {
    if (!typingBinding_) {
        return;
    }
    // typingBinding_ is cleared before anything else, so the focus change caused by showValue
    // finds no typing in progress.
    const Binding typedFor = *std::exchange(typingBinding_, std::nullopt);
    // Text that does not parse, or a binding with no setter, writes nothing, and showValue then
    // shows the stored value again.
    if (const auto typed = typedValue(valueField_->text(), slider_); typed && typedFor.set) {
        typedFor.set(*typed);
    }
    showValue();
}

void AdjustmentSlider::endTyping() {
    // Leaves without writing, and does nothing if no typing is in progress.
    if (typingBinding_) {
        typingBinding_.reset();
        showValue();
    }
}

void AdjustmentSlider::showValue() {
    // Typing has ended before the field loses its focus here, so that focus change
    // commits nothing a second time.
    valueStack_->setCurrentWidget(valueButton_);
    refresh();
    // Clears the field's hold set on FocusIn, then gives key handling back for this window.
    SearchFocus::shared().setHeld(valueField_, false);
    SearchFocus::shared().handKeysBack(window());
}

void AdjustmentSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    // A double-click anywhere on the widget resets the value to 0 through the binding.
    setValue(0);
}

bool AdjustmentSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == valueField_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // While the field has focus, SearchFocus is told that it holds the keys.
            SearchFocus::shared().setHeld(valueField_, true);
            break;
        case QEvent::FocusOut:
            // Clicking elsewhere applies what was typed. A menu (the field's own, to
            // paste, say) or another window takes the focus only for a while: the typing
            // goes on when the focus comes back.
            if (isFocusLeftForGood(*static_cast<QFocusEvent*>(event))) {
                // A focus loss that is only for a while, such as to a menu or another window,
                // leaves the typing open.
                commit();
            }
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return and Enter commit, and the event is consumed so that no other handler sees it.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commit();
                return true;
            }
            // Escape discards what was typed and is consumed as well.
            if (key == Qt::Key_Escape) {
                endTyping();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sorvela
