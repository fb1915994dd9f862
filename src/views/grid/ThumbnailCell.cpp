/*
 * Draws one photo tile and produces the texts that go with it. geometry() places every part from
 * the tile's side and the large-tile test, and both paint() and fittedPixelSize() go through it,
 * so a thumbnail scaled ahead of time matches the area it is centred in. paint() draws the
 * background, then the image or a placeholder symbol, the badge, the mark toggle, the information
 * bar and the focus ring, each part over the ones before it. The helpers share one set of fonts
 * built on first use, and infoBarHeight sums the same paddings and font heights that paintInfoBar
 * steps through.
 */
#include "views/grid/ThumbnailCell.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "views/common/ElidedText.h"
#include "views/common/RatingStarsView.h"
#include "views/common/Symbols.h"
#include "views/grid/CellSymbols.h"

namespace sorvela {

namespace {

// Sizes in points. The two insets frame the image area on large and small tiles, the bar values
// lay out the information bar, and summaryMinimumScale sets the smallest summary font as a share
// of the full one (10 × 0.7 = 7 pixels).
constexpr qreal largeInset = 8;
constexpr qreal smallInset = 4;
constexpr qreal imageCornerRadius = 2;
constexpr qreal toggleInset = 5;
constexpr qreal badgeInset = 6;
constexpr qreal starSize = 9;
constexpr qreal barSpacing = 2;
constexpr qreal barSidePadding = 6;
constexpr qreal barTopPadding = 10;
constexpr qreal barBottomPadding = 5;
constexpr qreal summaryMinimumScale = 0.7;

// Measuring and painting read the same fonts, so the heights reserved for the bar match the text
// drawn in it.
struct Fonts {
    QFont badge;
    QFont name;
    QFont summary;
};

const Fonts& fonts() {
    // A function-local static, so the lambda runs only on the first call and later calls return
    // the same object.
    static const Fonts made = [] {
        Fonts f;
        f.badge.setPixelSize(9);
        f.badge.setWeight(QFont::Bold);
        f.name.setPixelSize(11);
        f.name.setWeight(QFont::DemiBold);
        f.summary.setPixelSize(10);
        f.summary.setWeight(QFont::Medium);
        return f;
    }();
    return made;
}

// The colour is taken by value, so the caller's copy is unchanged; any alpha it had is replaced,
// not multiplied.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Read from the application palette at each call, so a palette change shows on the next paint;
// drawnTile puts the palette's cache key in its cache key for that reason.
QColor accent() {
    return QGuiApplication::palette().color(QPalette::Highlight);
}
QColor textColor() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The placeholder symbol is a fifth of the tile, e.g. 36 points on a 180-point tile.
qreal symbolSide(qreal tileSide) {
    return tileSide / 5;
}
// The toggle's hit area adds toggleInset on each side: 18 + 10 = 28 points on large tiles, 14 + 10
// = 24 on small ones.
qreal toggleSymbolSide(bool large) {
    return large ? 18 : 14;
}

QString badgeText(const QString& url) {
    return FileURL::pathExtension(url).toString().toUpper();
}

// The pill adds 5 points on each side of the text and 2 above and below it.
QSizeF badgeSize(const QString& text) {
    const QFontMetricsF metrics(fonts().badge);
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 4};
}

qreal infoBarHeight(const ThumbnailCell& cell, const QString& summary) {
    qreal height = barTopPadding + QFontMetricsF(fonts().name).height() + barBottomPadding;
    if (cell.rating.rawValue() >= 1) {
        height += starSize + barSpacing;
    }
    if (!summary.isEmpty()) {
        height += barSpacing + QFontMetricsF(fonts().summary).height();
    }
    return height;
}

// Empty until EXIF has loaded, which leaves out both the bar's summary line and the summary in the
// accessible value.
QString summaryOf(const ThumbnailCell& cell) {
    return cell.exif ? cell.exif->summaryLine() : QString();
}

// The summary in the largest font from 10 down to 7 pixels in which it fits, cut at its
// end when even the smallest is too wide.
void drawSummary(QPainter& painter, const QRectF& line, const QString& summary) {
    QFont font = fonts().summary;
    const qreal full = font.pixelSize();
    // The step is half a pixel but sizes are rounded to whole pixels, so the sizes tried are 10,
    // 10, 9, 9, 8, 8, 7; the 0.01 lets the 7-pixel size be tried even when 10 × 0.7 comes out
    // slightly above 7.
    for (qreal size = full; size >= full * summaryMinimumScale - 0.01; size -= 0.5) {
        font.setPixelSize(qRound(size));
        if (QFontMetricsF(font).horizontalAdvance(summary) <= line.width()) {
            painter.setFont(font);
            painter.drawText(line, Qt::AlignCenter, summary);
            return;
        }
    }
    // Here even 7 pixels was too wide, so the text is drawn at 7 pixels and elided at its right
    // end to the line width.
    font.setPixelSize(qRound(full * summaryMinimumScale));
    painter.setFont(font);
    const QString cut = QFontMetricsF(font).elidedText(summary, Qt::ElideRight, line.width());
    painter.drawText(line, Qt::AlignCenter, cut);
}

void paintInfoBar(QPainter& painter, const ThumbnailCell& cell, const QRectF& bar) {
    // Saved and restored so the clip, pen and font set here do not reach the badge, toggle or
    // focus ring.
    painter.save();
    // The bar's bottom corners follow the tile's; its top corners are square.
    QPainterPath clip = roundedRect(bar, ThumbnailCell::cornerRadius);
    // A rectangle covering all but the bottom corner radius squares off the top corners. With
    // WindingFill the two shapes join instead of their overlap cancelling out.
    clip.addRect(bar.adjusted(0, 0, 0, -ThumbnailCell::cornerRadius));
    clip.setFillRule(Qt::WindingFill);
    // IntersectClip keeps any clip the painter already had.
    painter.setClipPath(clip, Qt::IntersectClip);
    // Runs from transparent at the bar's top to 65% black at its bottom, so the white text stands
    // out over light images.
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, QColor(0, 0, 0, qRound(0.65 * 255)));
    painter.fillRect(bar, shade);

    const qreal width = bar.width() - 2 * barSidePadding;
    qreal y = bar.top() + barTopPadding;
    // Uses the same test as infoBarHeight; changing one without the other misplaces the text.
    if (cell.rating.rawValue() >= 1) {
        const QSizeF stars = RatingStarsView::rowSize(starSize);
        RatingStarsView::paint(painter, QPointF(bar.center().x() - stars.width() / 2, y),
                               cell.rating, starSize);
        y += starSize + barSpacing;
    }
    painter.setPen(Qt::white);
    painter.setFont(fonts().name);
    const QFontMetricsF nameMetrics(fonts().name);
    const QRectF nameLine(bar.left() + barSidePadding, y, width, nameMetrics.height());
    // The name is fitted to the padded width by ElidedText::middle.
    painter.drawText(nameLine, Qt::AlignCenter,
                     ElidedText::middle(cell.fileName(), nameMetrics, width));
    // y advances in the same order as the heights are summed in infoBarHeight.
    y += nameMetrics.height();
    const QString summary = summaryOf(cell);
    if (!summary.isEmpty()) {
        y += barSpacing;
        const QRectF line(bar.left() + barSidePadding, y, width,
                          QFontMetricsF(fonts().summary).height());
        drawSummary(painter, line, summary);
    }
    painter.restore();
}

void paintBadge(QPainter& painter, const QString& text, const QRectF& badge) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.55 * 255)));
    // A corner radius of half the height gives the badge round ends.
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setPen(Qt::white);
    painter.setFont(fonts().badge);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.restore();
}

// Two rings: a 3-point accent stroke on a path 1.5 points inside covers the outer 0 to 3 points,
// and a 1-point white stroke at 70% on a path 3.5 inside covers 3 to 4. Each radius shrinks by its
// inset (6 − 1.5 = 4.5 and 6 − 3.5 = 2.5) so the curves follow the tile's corner.
void paintFocusRing(QPainter& painter, const QRectF& tile) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Strokes are centred on their path, so each ring's path sits half its width inside.
    painter.setPen(QPen(accent(), 3));
    painter.drawPath(
        roundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), ThumbnailCell::cornerRadius - 1.5));
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.7 * 255)), 1));
    painter.drawPath(
        roundedRect(tile.adjusted(3.5, 3.5, -3.5, -3.5), ThumbnailCell::cornerRadius - 3.5));
    painter.restore();
}

}  // namespace

bool ThumbnailCell::isVideo() const {
    // A path of unknown kind compares unequal to video, so it counts as not a video.
    return MediaKinds::ofPath(url) == MediaKind::video;
}

// With the default origin this gives the tile-local layout that fittedPixelSize uses. Example: a
// large 180-point tile at (0, 0) has its image area at (8, 8, 164, 164), its toggle hit area at
// (152, 0, 28, 28) and its badge at (6, 6). The info bar spans the tile's width at its bottom and
// lies over the image area.
ThumbnailCell::Geometry ThumbnailCell::geometry(QPointF origin) const {
    Geometry g;
    g.tile = QRectF(origin, QSizeF(side, side));
    const qreal inset = isLarge() ? largeInset : smallInset;
    g.imageArea = g.tile.adjusted(inset, inset, -inset, -inset);
    const qreal toggle = toggleSymbolSide(isLarge()) + 2 * toggleInset;
    g.markToggle = QRectF(g.tile.right() - toggle, g.tile.top(), toggle, toggle);
    if (isLarge()) {
        g.badge =
            QRectF(g.tile.topLeft() + QPointF(badgeInset, badgeInset), badgeSize(badgeText(url)));
        const qreal height = infoBarHeight(*this, summaryOf(*this));
        g.infoBar = QRectF(g.tile.left(), g.tile.bottom() - height, side, height);
    }
    return g;
}

// An empty image gives an empty size, and scaledThumbnail returns a null pixmap for that, so the
// tile shows its placeholder. Example: 4000×3000 fitted into 164×164 gives 164×123, and at ratio 2
// that is 328×246 device pixels. qMax keeps a very thin image from getting a zero side.
QSize ThumbnailCell::fittedPixelSize(QSize imageSize, qreal devicePixelRatio) const {
    if (imageSize.isEmpty()) {
        return {};
    }
    const QRectF area = geometry().imageArea;
    const QSizeF fitted = QSizeF(imageSize).scaled(area.size(), Qt::KeepAspectRatio);
    return QSize(qMax(1, qRound(fitted.width() * devicePixelRatio)),
                 qMax(1, qRound(fitted.height() * devicePixelRatio)));
}

void ThumbnailCell::paint(QPainter& painter, QPointF origin, const QPixmap& thumbnail) const {
    const Geometry g = geometry(origin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    painter.setPen(Qt::NoPen);
    // Marked tiles get the accent at 22%; others get the text colour at 8%, which works on light
    // and dark palettes.
    painter.setBrush(isChecked ? withAlpha(accent(), 0.22) : withAlpha(textColor(), 0.08));
    painter.drawRoundedRect(g.tile, cornerRadius, cornerRadius);

    const qreal symbol = symbolSide(side);
    const QRectF symbolBox(g.imageArea.center() - QPointF(symbol, symbol) / 2,
                           QSizeF(symbol, symbol));
    if (!thumbnail.isNull()) {
        // The device-independent size equals the fitted size only because drawnTile sets the
        // pixmap's device pixel ratio; the image is centred in the image area by that size.
        const QSizeF shown = thumbnail.deviceIndependentSize();
        const QRectF target(g.imageArea.center() - QPointF(shown.width(), shown.height()) / 2,
                            shown);
        // A nested save so the rounded image clip ends before the badge and the rest are drawn.
        painter.save();
        painter.setClipPath(roundedRect(target, imageCornerRadius), Qt::IntersectClip);
        painter.drawPixmap(target.topLeft(), thumbnail);
        painter.restore();
    } else if (isUnreadable) {
        Symbols::paint(painter, "exclamationmark.triangle", symbolBox,
                       withAlpha(textColor(), 0.55));
    } else if (isVideo()) {
        Symbols::paint(painter, "film", symbolBox, withAlpha(textColor(), 0.3));
    } else {
        Symbols::paint(painter, "photo", symbolBox, withAlpha(textColor(), 0.3));
    }

    if (g.badge) {
        paintBadge(painter, badgeText(url), *g.badge);
    }
    // Drawn only when marked or hovered, but geometry gives its hit area in every case.
    if (showsMarkToggle()) {
        const qreal toggle = toggleSymbolSide(isLarge());
        // The symbol sits toggleInset in from the hit area's top-left corner, e.g. at (tile right
        // − 23, tile top + 5) with an 18-point side on large tiles.
        const QRectF box =
            g.markToggle.adjusted(toggleInset, toggleInset, -toggleInset, -toggleInset);
        CellSymbols::markToggle(painter, QRectF(box.topLeft(), QSizeF(toggle, toggle)), isChecked,
                                accent());
    }
    if (g.infoBar) {
        paintInfoBar(painter, *this, *g.infoBar);
    }
    // Drawn last so it lies over everything else on the tile.
    if (isFocused) {
        paintFocusRing(painter, g.tile);
    }
    painter.restore();
}

QString ThumbnailCell::fileName() const {
    return FileURL::fileName(url).toString();
}

QString ThumbnailCell::accessibleValue() const {
    // Only the parts that apply are joined with ", ", so a plain unrated tile gives an empty
    // string.
    QStringList parts;
    if (isChecked) {
        parts << Texts::localized("Marked");
    }
    if (rating.rawValue() > 0) {
        parts << RatingStarsView::accessibleText(rating);
    }
    if (isUnreadable) {
        parts << Texts::localized("Can't read this file");
    }
    if (const QString summary = summaryOf(*this); !summary.isEmpty()) {
        parts << summary;
    }
    return parts.join(QStringLiteral(", "));
}

QString ThumbnailCell::markToggleToolTip() const {
    return isChecked ? Texts::localized("Unmark for copy (S)")
                     : Texts::localized("Mark for copy (S)");
}

QString ThumbnailCell::markActionName() const {
    return isChecked ? Texts::localized("Unmark for Copy") : Texts::localized("Mark for Copy");
}

QString ThumbnailCell::unreadableToolTip() const {
    // The file name fills the placeholder in the localized sentence.
    return Texts::format(
        Texts::localized("Can't read %@. The file may be damaged or in an unsupported format."),
        {fileName()});
}

}  // namespace sorvela
