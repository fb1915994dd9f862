/*
 * Builds the loupe's bottom capsule as one row of labels and refreshes all of them from a Contents
 * value in setContents. The constructor also calls setContents with empty contents, so the bar
 * starts in a consistent state. Each optional element follows its own field: the mark, the stars,
 * the zoom and its divider, the preset group and its divider, the loading indicator and the
 * warning sign show only when their data is there. The static helpers format the zoom text and the
 * preset tooltip, and typicalWidth measures a throwaway bar filled with sample contents.
 * paintEvent draws the translucent rounded background behind the row.
 */
#include "views/loupe/LoupeInfoBar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "platform/Texts.h"
#include "views/common/BusyIndicator.h"
#include "views/common/ElidedLabel.h"
#include "views/common/RatingStarsView.h"
#include "views/common/Symbols.h"
#include "views/sheets/MenuText.h"

namespace sorvela {

namespace {

// Side in pixels of every symbol pixmap in the bar: the mark, the warning sign and the preset
// icon.
constexpr int symbolSide = 14;
constexpr int starSize = 11;
// Room for a preset title such as "Teal & Orange 50%" before it gives way.
constexpr int presetTitleLeastCharacters = 24;

// A thin vertical rule, 12 pixels high, that separates groups in the row; setContents shows or
// hides it together with the group that follows it.
QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(12);
    return line;
}

// A label that shows a symbol at symbolSide. Without a color it uses the one-argument
// Symbols::icon. The pixmap is made once, so a later palette change does not recolor it.
QLabel* symbolLabel(const QString& symbol, QWidget* parent, std::optional<QColor> color = {}) {
    auto* label = new QLabel(parent);
    const QIcon icon = color ? Symbols::icon(symbol, *color) : Symbols::icon(symbol);
    label->setPixmap(icon.pixmap(symbolSide, symbolSide));
    return label;
}

// A plain-text label dimmed through the placeholder role, used for the position and zoom readouts;
// plain text keeps any markup characters literal.
QLabel* secondaryLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

// Members are initialized in declaration order. The mark takes the Highlight color from the
// palette as it is at construction.
LoupeInfoBar::LoupeInfoBar(QWidget* parent)
    : QWidget(parent),
      mark_(symbolLabel(QStringLiteral("checkmark.circle.fill"), this,
                        palette().color(QPalette::Highlight))),
      name_(new ElidedLabel(this)),
      stars_(new RatingStarsView(Rating(), starSize, this)),
      position_(secondaryLabel(this)),
      zoomDivider_(divider(this)),
      zoom_(secondaryLabel(this)),
      presetDivider_(divider(this)),
      presetIcon_(new QLabel(this)),
      presetTitle_(new ElidedLabel(this)),
      loading_(new BusyIndicator(12, this)),
      unavailable_(symbolLabel(QStringLiteral("exclamationmark.triangle"), this)) {
    // The bar always names the photo and the preset: a long name or preset title gives way,
    // with "…", before the other elements.
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    presetTitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    presetTitle_->setForegroundRole(QPalette::PlaceholderText);
    // The font is copied from the name label so that only the weight changes, not the family or
    // size.
    QFont semibold = name_->font();
    semibold.setWeight(QFont::DemiBold);
    name_->setFont(semibold);
    zoom_->setToolTip(Texts::localized(
        "Z or double-click: Fit / 100% · Ctrl++ Ctrl+\u2212 Ctrl+0 · Ctrl-scroll, Alt-scroll or "
        "pinch to zoom"));
    loading_->setToolTip(Texts::localized("Loading full resolution…"));
    unavailable_->setToolTip(Texts::localized("Full resolution unavailable"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(10);
    // Elements are added left to right in this order. The casts give the initializer list a single
    // element type, because the members are different label classes.
    for (QWidget* element : {static_cast<QWidget*>(mark_), static_cast<QWidget*>(name_),
                             static_cast<QWidget*>(stars_), static_cast<QWidget*>(position_),
                             zoomDivider_, static_cast<QWidget*>(zoom_), presetDivider_}) {
        row->addWidget(element, 0, Qt::AlignVCenter);
    }
    // The preset icon and title sit in a nested row with spacing 4 instead of 10, so they read as
    // one element. The nested layout gets its parent when it is added to row.
    auto* preset = new QHBoxLayout;
    preset->setSpacing(4);
    preset->addWidget(presetIcon_, 0, Qt::AlignVCenter);
    preset->addWidget(presetTitle_, 0, Qt::AlignVCenter);
    row->addLayout(preset);
    row->addWidget(loading_, 0, Qt::AlignVCenter);
    row->addWidget(unavailable_, 0, Qt::AlignVCenter);
    // Empty contents hide every optional element, so at first the bar shows only the name and "1 /
    // 0", from the defaults position 1 and total 0.
    setContents({});
}

void LoupeInfoBar::setContents(const Contents& contents) {
    mark_->setVisible(contents.isChecked);
    name_->setText(contents.fileName);
    stars_->setRating(contents.rating);
    // The stars are hidden for a raw value of 0. The rating is still set, so the view is current
    // when it is shown again.
    stars_->setVisible(contents.rating.rawValue() > 0);
    // The counts are turned into strings before formatting; position 3 of 120 reads "3 / 120".
    position_->setText(
        Texts::format(Texts::localized("%lld / %lld"),
                      {QString::number(contents.position), QString::number(contents.total)}));
    zoomDivider_->setVisible(contents.zoom.has_value());
    zoom_->setVisible(contents.zoom.has_value());
    // The zoom text changes only when a zoom is given; otherwise the label keeps its old text
    // while hidden.
    if (contents.zoom) {
        zoom_->setText(zoomText(*contents.zoom));
    }
    const bool hasPreset = contents.preset.has_value();
    presetDivider_->setVisible(hasPreset);
    presetIcon_->setVisible(hasPreset);
    presetTitle_->setVisible(hasPreset);
    if (hasPreset) {
        // A preset with settings it cannot preview swaps its icon for the warning triangle, which
        // matches the "Not previewed" line in its help.
        const bool partial = !contents.preset->unsupportedSettings().isEmpty();
        const QString symbol =
            partial ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("camera.filters");
        presetIcon_->setPixmap(Symbols::icon(symbol).pixmap(symbolSide, symbolSide));
        // The text is set first so that the minimum width below is computed from this title's size
        // hint.
        presetTitle_->setText(contents.preset->titleWithAmount());
        // The name gives way first: the preset keeps its whole title unless that is longer
        // than a usual one.
        presetTitle_->setMinimumWidth(
            std::min(presetTitle_->sizeHint().width(),
                     presetTitle_->fontMetrics().averageCharWidth() * presetTitleLeastCharacters));
        // The help names the preset whole, for when its title gives way.
        const QString help = plainToolTip(presetHelp(*contents.preset));
        presetIcon_->setToolTip(help);
        presetTitle_->setToolTip(help);
    }
    // The busy indicator and the warning are shown independently, each from its own flag.
    loading_->setVisible(contents.isLoadingFullResolution);
    unavailable_->setVisible(contents.isFullResolutionUnavailable);
    // The bar resizes to its new size hint, so its size follows the elements just shown or hidden.
    adjustSize();
}

// An unparented bar on the stack, used only for measuring. It shows the loading indicator but not
// the warning, and its preset is at amount 0.5.
int LoupeInfoBar::typicalWidth() {
    LoupeInfoBar bar;
    bar.setContents(
        {.fileName = QStringLiteral("IMG_0001.HEIC"),
         .position = 1234,
         .total = 1234,
         .isChecked = true,
         .rating = *Rating::fromRawValue(Rating::maximum),
         .zoom = ZoomState{.percent = 100, .isAtFit = true},
         .preset = DevelopPreset(QString(), QStringLiteral("Soft Daylight"), std::nullopt, {})
                       .atAmount(0.5),
         .isLoadingFullResolution = true});
    return bar.sizeHint().width();
}

QString LoupeInfoBar::zoomText(const ZoomState& zoom) {
    // A one-element list for the single placeholder. For example, percent 100 at fit gives "Fit
    // (100%)".
    const QStringList percent{QString::number(zoom.percent)};
    return zoom.isAtFit ? Texts::format(Texts::localized("Fit (%lld%)"), percent)
                        : Texts::format(Texts::localized("%lld%"), percent);
}

// The first line names the preset by title(), without the amount. The summary and the unsupported
// settings, joined with ", ", each add a line only when present.
QString LoupeInfoBar::presetHelp(const DevelopPreset& preset) {
    QString help = Texts::format(
        Texts::localized("Previewing preset “%@” (approximate) · \\ shows before / after"),
        {preset.title()});
    if (preset.summary()) {
        help += QLatin1Char('\n') + *preset.summary();
    }
    if (!preset.unsupportedSettings().isEmpty()) {
        help += QLatin1Char('\n') +
                Texts::format(Texts::localized("Not previewed: %@"),
                              {preset.unsupportedSettings().join(QStringLiteral(", "))});
    }
    return help;
}

// The rectangle is inset by half a pixel so the antialiased edge stays inside the widget. A radius
// of half the height gives fully round ends: a 30-pixel bar has a 29-pixel capsule with radius
// 14.5. The fill is the window color at 0.88 opacity, with no outline.
void LoupeInfoBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.88);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

}  // namespace sorvela
