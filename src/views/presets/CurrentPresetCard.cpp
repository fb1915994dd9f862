#include "views/presets/CurrentPresetCard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/PresetStore.h"
#include "views/common/Symbols.h"
#include "views/common/ToggleSwitch.h"
#include "views/presets/AmountSlider.h"
#include "views/presets/PresetMenuItems.h"
#include "views/sheets/MenuText.h"

namespace sorvela {

namespace {

constexpr int percentWidth = 38;
const QColor warningOrange(255, 149, 0);

QLabel* makeLabel(QWidget* parent, QFont::Weight weight = QFont::Normal, qreal scale = 1.0) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(weight);
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

void setSecondary(QWidget* widget, qreal alpha = 0.65) {
    QPalette colors = widget->palette();
    QColor text = colors.color(QPalette::WindowText);
    text.setAlphaF(alpha);
    colors.setColor(QPalette::WindowText, text);
    widget->setPalette(colors);
}

// A tool button that draws its icon after its text, as the chevron follows the title of a
// pop-up button. Only the drawing is reversed: the button's place in the card and the menu
// it opens follow the card's direction.
class TrailingIconButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void initStyleOption(QStyleOptionToolButton* option) const override {
        QToolButton::initStyleOption(option);
        option->direction = isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft;
    }
};

}  // namespace

CurrentPresetCard::CurrentPresetCard(PresetStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Heading: the menu with the title, the subtitle, and the before/after switch.
    auto* heading = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    menuButton_ = new TrailingIconButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    menuButton_->setIcon(Symbols::icon(QStringLiteral("chevron.up.chevron.down")));
    menuButton_->setIconSize(QSize(10, 10));
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menuButton_->setToolTip(Texts::localized("Choose a preset"));
    menuButton_->setStyleSheet(QStringLiteral(
        "QToolButton { font-weight: 600; padding: 0; border: none; text-align: left; }"
        "QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(menuButton_);
    menuButton_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { PresetMenuItems::fill(*menu_, store_); });
    titles->addWidget(menuButton_, 0, Qt::AlignLeft);
    subtitle_ = makeLabel(this, QFont::Normal, 0.9);
    setSecondary(subtitle_);
    titles->addWidget(subtitle_);
    heading->addLayout(titles);
    heading->addStretch();
    showPreset_ = new ToggleSwitch(Texts::localized("Show Preset"), this);
    showPreset_->setToolTip(Texts::localized("Before / after (\\)"));
    connect(showPreset_, &QAbstractButton::toggled, this, [this](bool on) { store_.setEnabled(on); });
    heading->addWidget(showPreset_, 0, Qt::AlignTop);
    column->addLayout(heading);

    // Amount: mixes the preset with the photo as shot.
    amountRow_ = new QWidget(this);
    amountRow_->setToolTip(Texts::localized(
        "How strongly the preset is applied, mixed with the photo as shot. Edits are not affected."));
    auto* amount = new QHBoxLayout(amountRow_);
    amount->setContentsMargins(0, 2, 0, 2);
    amount->setSpacing(8);
    QLabel* amountTitle = makeLabel(amountRow_);
    amountTitle->setText(Texts::localized("Amount"));
    amount->addWidget(amountTitle);
    amountSlider_ = new AmountSlider(amountRow_);
    amountSlider_->setAccessibleName(Texts::localized("Amount"));
    connect(amountSlider_, &AmountSlider::moved, &store_, &PresetStore::setAmount);
    amount->addWidget(amountSlider_, 1);
    percent_ = makeLabel(amountRow_);
    percent_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    percent_->setFixedWidth(percentWidth);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->addWidget(percent_);
    column->addWidget(amountRow_);

    summary_ = makeLabel(this, QFont::Normal, 0.9);
    summary_->setWordWrap(true);
    summary_->setMaximumHeight(summary_->fontMetrics().lineSpacing() * 4);
    setSecondary(summary_);
    column->addWidget(summary_);

    unsupportedRow_ = new QWidget(this);
    auto* unsupported = new QHBoxLayout(unsupportedRow_);
    unsupported->setContentsMargins(0, 0, 0, 0);
    unsupported->setSpacing(4);
    auto* warning = new QLabel(unsupportedRow_);
    warning->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle"), warningOrange).pixmap(12, 12));
    unsupported->addWidget(warning, 0, Qt::AlignTop);
    unsupported_ = makeLabel(unsupportedRow_, QFont::Normal, 0.9);
    unsupported_->setWordWrap(true);
    QPalette orange = unsupported_->palette();
    orange.setColor(QPalette::WindowText, warningOrange);
    unsupported_->setPalette(orange);
    unsupported->addWidget(unsupported_, 1);
    column->addWidget(unsupportedRow_);

    footer_ = new QWidget(this);
    auto* footer = new QHBoxLayout(footer_);
    footer->setContentsMargins(0, 0, 0, 0);
    auto* hint = makeLabel(footer_, QFont::Normal, 0.8);
    hint->setText(Texts::localized("Approximate preview · [ ] previous / next"));
    setSecondary(hint, 0.45);
    footer->addWidget(hint);
    footer->addStretch();
    auto* clear = new QPushButton(Texts::localized("Clear"), footer_);
    clear->setFlat(true);
    clear->setAutoDefault(false);
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    connect(clear, &QPushButton::clicked, this, [this] { store_.setSelectedID(std::nullopt); });
    footer->addWidget(clear);
    column->addWidget(footer_);

    for (auto signal : {&PresetStore::selectedIDChanged, &PresetStore::isEnabledChanged,
                        &PresetStore::amountChanged, &PresetStore::presetsChanged}) {
        connect(&store_, signal, this, &CurrentPresetCard::refresh);
    }
    refresh();
}

QString CurrentPresetCard::subtitle(const PresetStore& store) {
    const auto preset = store.selectedPreset();
    if (!preset) {
        return Texts::localized("Choose a preset below to preview it");
    }
    const auto category = store.category(preset->id());
    const QString source = category ? category->name : Texts::localized("Imported");
    if (store.isEnabled()) {
        return source;
    }
    return Texts::format(Texts::localized("%@ · showing original"), {source});
}

QString CurrentPresetCard::percentText(double amount) {
    return Texts::format(Texts::localized("%lld%"),
                         {QString::number(AmountSlider::percent(amount))});
}

void CurrentPresetCard::refresh() {
    const auto preset = store_.selectedPreset();
    menuButton_->setText(withoutMnemonics(preset ? preset->title() : Texts::localized("No Preset")));
    subtitle_->setText(subtitle(store_));

    const QSignalBlocker blockSwitch(showPreset_);
    showPreset_->setChecked(store_.isEnabled());
    showPreset_->setEnabled(preset.has_value());

    amountRow_->setVisible(preset.has_value());
    footer_->setVisible(preset.has_value());
    amountRow_->setEnabled(store_.isEnabled());
    amountSlider_->setAmount(store_.amount());
    percent_->setText(percentText(store_.amount()));

    const bool hasSummary = preset && preset->summary() && !preset->summary()->isEmpty();
    summary_->setVisible(hasSummary);
    summary_->setText(hasSummary ? *preset->summary() : QString());
    const bool hasUnsupported = preset && !preset->unsupportedSettings().isEmpty();
    unsupportedRow_->setVisible(hasUnsupported);
    unsupported_->setText(hasUnsupported
                              ? Texts::format(Texts::localized("Not previewed: %@"),
                                              {preset->unsupportedSettings().join(QStringLiteral(", "))})
                              : QString());
}

}  // namespace sorvela
