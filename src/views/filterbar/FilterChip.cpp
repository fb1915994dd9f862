/*
 * Draws a filter chip from its own state (look, title, symbol, count, on) instead of the button
 * style. Every setter stores its value and calls update to repaint; the setters that can change
 * the width also call updateGeometry. sizeHint and paintEvent lay out the parts with the same
 * padding, spacing and symbol constants, so the hinted width fits what is painted. Colours depend
 * on the look, the on state, and whether the chip is enabled or pressed.
 */
#include "views/filterbar/FilterChip.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "views/common/Symbols.h"

namespace sorvela {

namespace {

// All in pixels: the padding around the contents, the gap between symbol, title and count, and the
// side of the symbol's square.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 3;
constexpr int itemSpacing = 4;
constexpr int symbolSide = 13;

// Takes the colour by value, so the palette's own colour is left unchanged.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

}  // namespace

// The font is 95% of the inherited size. The fixed size policy makes layouts give the chip exactly
// its sizeHint.
FilterChip::FilterChip(Look look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FilterChip::setTitle(const QString& title) {
    title_ = title;
    setText(title);
    updateGeometry();
    update();
}

void FilterChip::setCount(std::optional<qint64> count) {
    count_ = count;
    updateGeometry();
    update();
}

// Uses the locale's grouping, so 1234 reads as "1,234" in an English locale. Gives an empty string
// when there is no count.
QString FilterChip::countText() const { return count_ ? QLocale().toString(*count_) : QString(); }

void FilterChip::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

// The chip is not a checkable button, so its state is exposed to accessibility as a description
// instead.
void FilterChip::setOn(bool on) {
    on_ = on;
    setAccessibleDescription(on ? QStringLiteral("selected") : QString());
    update();
}

QFont FilterChip::titleFont() const {
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    return semibold;
}

// The title is measured in the semibold font, and the count in the plain one. For example, a 40-px
// title with a symbol and a 20-px count gives 40 + 13 + 4 + 4 + 20 + 2 × 10 = 101 px wide. The
// height is the taller of the title and the 13-px symbol, plus 6.
QSize FilterChip::sizeHint() const {
    const QFontMetrics titleMetrics(titleFont());
    int width = titleMetrics.horizontalAdvance(title_);
    if (!symbol_.isEmpty()) {
        width += symbolSide + itemSpacing;
    }
    if (count_) {
        width += itemSpacing + fontMetrics().horizontalAdvance(countText());
    }
    const int height = std::max(titleMetrics.height(), symbolSide) + 2 * verticalPadding;
    return {width + 2 * horizontalPadding, height};
}

// Disabled chips use 30% text; an accent chip that is on uses white on its accent fill, and 60%
// text when off; a file-type chip uses full text when on, and 35% when off.
QColor FilterChip::foreground() const {
    const QColor text = palette().color(QPalette::WindowText);
    if (!isEnabled()) {
        return withAlpha(text, 0.3);
    }
    if (look_ == Look::accent) {
        return on_ ? QColor(Qt::white) : withAlpha(text, 0.6);
    }
    return on_ ? text : withAlpha(text, 0.35);
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. A radius of half the
    // height makes both ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor tertiaryFill = withAlpha(palette().color(QPalette::WindowText), 0.08);
    // Accent chips fill with the highlight colour only while on and enabled, and faintly
    // otherwise. File-type chips that are on get the faint fill, and those that are off get only
    // the dashed outline.
    if (look_ == Look::accent) {
        painter.fillPath(capsule, on_ && isEnabled() ? accent : tertiaryFill);
    } else if (on_) {
        painter.fillPath(capsule, tertiaryFill);
    } else {
        // Drawn inside the capsule's edge: 3-point dashes with 2-point gaps.
        QPen dashed(accent, 1);
        dashed.setDashPattern({3, 2});
        painter.setPen(dashed);
        QPainterPath inner;
        const QRectF insideEdge = box.adjusted(0.5, 0.5, -0.5, -0.5);
        inner.addRoundedRect(insideEdge, insideEdge.height() / 2, insideEdge.height() / 2);
        painter.drawPath(inner);
    }
    // While pressed, a second faint layer darkens the chip.
    if (isDown()) {
        painter.fillPath(capsule, withAlpha(palette().color(QPalette::WindowText), 0.08));
    }

    const QColor color = foreground();
    qreal x = horizontalPadding;
    if (!symbol_.isEmpty()) {
        const QRect symbolBox(int(x), (height() - symbolSide) / 2, symbolSide, symbolSide);
        Symbols::icon(symbol_, color).paint(&painter, symbolBox);
        x += symbolSide + itemSpacing;
    }
    QFont title = titleFont();
    title.setStrikeOut(isStruckThrough());
    painter.setFont(title);
    painter.setPen(color);
    // The title's width is measured in the font actually drawn, and x moves past it and one
    // spacing so that the count follows it.
    const int titleWidth = QFontMetrics(title).horizontalAdvance(title_);
    painter.drawText(QRectF(x, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    x += titleWidth + itemSpacing;
    if (count_) {
        QFont countFont = font();
        countFont.setStrikeOut(isStruckThrough());
        painter.setFont(countFont);
        QColor countColor = color;
        // The count is dimmed relative to the title when on: 80% white on an accent fill, 60% text
        // on a file-type chip; otherwise it uses the title's colour.
        if (look_ == Look::accent && on_ && isEnabled()) {
            countColor = withAlpha(Qt::white, 0.8);
        } else if (on_ && isEnabled()) {
            countColor = withAlpha(palette().color(QPalette::WindowText), 0.6);
        }
        painter.setPen(countColor);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         countText());
    }
}

}  // namespace sorvela
