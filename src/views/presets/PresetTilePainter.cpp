/*
 * Paints the preset grid's tiles, section headers and import cell with a QPainter, and gives the
 * heights the grid lays them out at. The height functions and the painters share their paddings.
 * cellHeight adds the 4 pixels around thumbnail and caption that paintTile insets by. headerHeight
 * adds the 3 and 6 that paintHeader trims. Changing one side without the other misplaces or clips
 * text. Each painter brackets its work in save and restore, so the caller's pen, font, brush and
 * hints come back unchanged. Badges and tooltips read only the cell's kind and its preset.
 */
#include "views/presets/PresetTilePainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextLayout>

#include <cmath>

#include "platform/Texts.h"
#include "views/presets/PresetGridLayout.h"

namespace sorvela::PresetTilePainter {

namespace {

// Corner radii in pixels for the tile and its thumbnail. thumbnailAspect is width over height, so
// a 120-pixel-wide thumbnail is 80 high.
constexpr qreal tileRadius = 7;
constexpr qreal thumbnailRadius = 4;
constexpr qreal thumbnailAspect = 1.5;
const QColor warningOrange(255, 149, 0);

// Both font helpers take the font by value and return the altered copy, so the caller's font is
// untouched; 0.9 of a 13-point font gives 11.7 points.
QFont captionFont(QFont font, bool bold) {
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont smallFont(QFont font, QFont::Weight weight) {
    font.setPointSizeF(font.pointSizeF() * 0.8);
    font.setWeight(weight);
    return font;
}

// setAlphaF replaces the colour's alpha rather than scaling it, so the result has exactly `alpha`
// whatever the input's was.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The neutral fills behind tiles and headers: stronger while the pointer is on them.
QColor fill(const QPalette& palette, bool strong) {
    return withAlpha(palette.color(QPalette::WindowText), strong ? 0.12 : 0.05);
}

// A filled orange triangle with its apex at the box's top centre, then a white stroke and dot for
// the exclamation mark. The stroke runs from 35% below the top to 35% above the bottom, and the
// dot sits 18% above the bottom.
void drawWarning(QPainter& painter, const QRectF& box) {
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.right(), box.bottom());
    triangle.lineTo(box.left(), box.bottom());
    triangle.closeSubpath();
    painter.fillPath(triangle, warningOrange);
    painter.setPen(QPen(Qt::white, 1.2));
    const qreal x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.35), QPointF(x, box.bottom() - box.height() * 0.35));
    painter.drawPoint(QPointF(x, box.bottom() - box.height() * 0.18));
}

// Up to two lines of `text`, the second elided.
void drawTwoLines(QPainter& painter, const QRect& rect, const QString& text) {
    // lineSpacing sets both the height of the whole block and the step from one line to the next.
    const QFontMetrics metrics(painter.font());
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QStringList lines;
    // QTextLayout breaks the text at the rect's width. createLine returns an invalid line once the
    // text runs out, so a short title yields a single line.
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(rect.width());
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        // When text remains after the second line, that line is replaced by everything from its
        // start, elided at the right, so the ellipsis marks the cut.
        if (i == 1 && line.textStart() + line.textLength() < text.size()) {
            lines.last() = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        }
    }
    layout.endLayout();
    // The lines are centred vertically as one block: two lines of 15-pixel spacing in a 40-pixel
    // rect start 5 pixels below its top.
    const int height = int(lines.size()) * metrics.lineSpacing();
    int y = rect.top() + (rect.height() - height) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

}  // namespace

// Without a source, the caption alone takes a fixed 36. With one, take a 128-pixel cell and a
// 15-pixel caption line: thumbnail lround(120 / 1.5) = 80, caption max(28, 30) = 30, total
// 4+80+4+30+4 = 122. The 8 subtracted is paintTile's 4-pixel inset on each side.
int cellHeight(int cellWidth, bool hasSource, const QFont& font) {
    if (!hasSource) {
        return 36;
    }
    const int thumbnail = int(std::lround((cellWidth - 8) / thumbnailAspect));
    const int caption = std::max(28, 2 * QFontMetrics(captionFont(font, true)).lineSpacing());
    return 4 + thumbnail + 4 + caption + 4;
}

int headerHeight(const QFont& font) {
    // Mirrors paintHeader: 3 of margin above and below the label, and 6 of padding inside it,
    // around one line of the bold caption font.
    return 3 + 6 + QFontMetrics(captionFont(font, true)).height() + 6 + 3;
}

Badge badge(const PresetGridCell& cell) {
    // Only preset cells carry badges. A preset with any unsupported settings gets the warning even
    // when its look is monochrome.
    if (cell.kind != PresetGridCell::Kind::preset) {
        return Badge::none;
    }
    if (!cell.preset->unsupportedSettings().isEmpty()) {
        return Badge::warning;
    }
    return cell.preset->look().isMonochrome() ? Badge::monochrome : Badge::none;
}

QString toolTip(const PresetGridCell& cell) {
    // A cell of kind none stands for the unedited photo; every other cell is read through its
    // preset.
    if (cell.kind == PresetGridCell::Kind::none) {
        return Texts::localized("The photo as shot");
    }
    QString text = cell.preset->title();
    if (const auto& summary = cell.preset->summary()) {
        text += QLatin1Char('\n') + *summary;
    }
    return text;
}

void paintTile(QPainter& painter, const QRect& rect, const PresetGridCell& cell,
               const TileState& state, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Selection overrides hover: a selected tile takes the palette's highlight, any other the
    // neutral fill, stronger under the pointer.
    const QColor background = state.isSelected ? palette.color(QPalette::Highlight)
                                               : fill(palette, state.isHovered);
    QPainterPath tileShape;
    tileShape.addRoundedRect(QRectF(rect), tileRadius, tileRadius);
    painter.fillPath(tileShape, background);

    // The 4-pixel inset applies only with a source; a caption-only tile uses the full rect.
    QRect content = state.hasSource ? rect.adjusted(4, 4, -4, -4) : rect;
    if (state.hasSource) {
        // Same formula as cellHeight, applied to the already inset width.
        const int thumbHeight = int(std::lround(content.width() / thumbnailAspect));
        const QRectF area(content.left(), content.top(), content.width(), thumbHeight);
        QPainterPath clip;
        clip.addRoundedRect(area, thumbnailRadius, thumbnailRadius);
        painter.save();
        painter.setClipPath(clip);
        // A translucent dark fill shows before the first render and behind any image that does not
        // reach the rounded corners.
        painter.fillRect(area, QColor(0, 0, 0, 51));
        if (!state.thumbnail.isNull()) {
            // Scaled to fill the area, centred.
            const QSizeF size = QSizeF(state.thumbnail.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, state.thumbnail);
        }
        painter.restore();
        // The caption starts 4 pixels below the thumbnail.
        content.setTop(content.top() + thumbHeight + 4);
    }

    const int horizontal = state.hasSource ? 4 : 8;
    QRect caption = content.adjusted(horizontal, 0, -horizontal, 0);
    const QColor text = state.isSelected ? QColor(Qt::white) : palette.color(QPalette::WindowText);

    // The badge is drawn at the caption's right end first. The caption is then narrowed by the
    // badge's width plus a 4-pixel gap, so the title never runs under it.
    const Badge mark = badge(cell);
    int badgeWidth = 0;
    if (mark == Badge::warning) {
        badgeWidth = 12;
        drawWarning(painter, QRectF(caption.right() - 11, caption.center().y() - 5, 11, 10));
    } else if (mark == Badge::monochrome) {
        painter.setFont(smallFont(painter.font(), QFont::Medium));
        const QString bw = Texts::localized("B&W");
        badgeWidth = QFontMetrics(painter.font()).horizontalAdvance(bw);
        painter.setPen(state.isSelected ? withAlpha(Qt::white, 0.8) : withAlpha(palette.color(QPalette::WindowText), 0.45));
        painter.drawText(QRect(caption.right() - badgeWidth, caption.top(), badgeWidth, caption.height()),
                         Qt::AlignRight | Qt::AlignVCenter, bw);
    }
    if (badgeWidth > 0) {
        caption.setRight(caption.right() - badgeWidth - 4);
    }
    // The title is bold only while selected. Its font comes from a default QFont, not from the
    // smaller font the monochrome badge just set.
    painter.setFont(captionFont(QFont(), state.isSelected));
    painter.setPen(text);
    const QString title = cell.kind == PresetGridCell::Kind::none ? Texts::localized("None")
                                                                    : cell.preset->title();
    drawTwoLines(painter, caption, title);
    painter.restore();
}

void paintHeader(QPainter& painter, const QRect& rect, const PresetGridSection& section,
                 bool isHovered, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Opaque, so a pinned header hides the tiles scrolled beneath it.
    painter.fillRect(rect, palette.color(QPalette::Window));
    const QRect label = rect.adjusted(0, 3, 0, -3);
    // The fill and the chevron appear only when isExpanded holds a value; that value then picks
    // the chevron's direction.
    if (section.isExpanded) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(label), 7, 7);
        painter.fillPath(shape, fill(palette, isHovered));
    }
    QRect inner = label.adjusted(8, 6, -8, -6);
    const QColor secondary = withAlpha(palette.color(QPalette::WindowText), 0.65);
    if (section.isExpanded) {
        // The chevron points right while closed and down while open.
        painter.save();
        const QPointF centre(inner.left() + 5, inner.center().y() + 0.5);
        painter.translate(centre);
        painter.rotate(*section.isExpanded ? 90 : 0);
        painter.setPen(QPen(secondary, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(-1.5, -3.5), QPointF(2, 0), QPointF(-1.5, 3.5)}));
        painter.restore();
        // 10 pixels for the chevron and 6 of gap before the title.
        inner.setLeft(inner.left() + 10 + 6);
    }
    painter.setFont(captionFont(QFont(), true));
    painter.setPen(secondary);
    // The count is right-aligned in the same row. The title is elided to the width left after the
    // count and a 6-pixel gap, so a long title never overlaps it.
    const QString count = QString::number(section.count);
    const int countWidth = QFontMetrics(painter.font()).horizontalAdvance(count);
    painter.drawText(inner.adjusted(0, 0, -countWidth - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(section.title, Qt::ElideRight,
                                                             inner.width() - countWidth - 6));
    // The count uses the regular-weight caption font at 45% alpha, dimmer than the title's 65%.
    painter.setFont(captionFont(QFont(), false));
    painter.setPen(withAlpha(palette.color(QPalette::WindowText), 0.45));
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, count);
    painter.restore();
}

void paintImportCell(QPainter& painter, const QRect& rect, bool isHovered, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A dashed outline, 3 pixels on and 3 off, drawn darker under the pointer. The half-pixel
    // inset puts the 1-pixel stroke on pixel centres so it stays sharp.
    const QColor line = withAlpha(palette.color(QPalette::WindowText), isHovered ? 0.65 : 0.45);
    QPen dashed(line, 1);
    dashed.setDashPattern({3, 3});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    const QRect label = rect.adjusted(8, 0, -8, 0);
    painter.setPen(QPen(withAlpha(palette.color(QPalette::WindowText), 0.65), 1.4));
    // A plus sign 8 pixels across, centred 5 pixels in from the label's left edge; the text starts
    // 14 pixels in, past it.
    const QPointF plus(label.left() + 5, label.center().y() + 0.5);
    painter.drawLine(plus - QPointF(4, 0), plus + QPointF(4, 0));
    painter.drawLine(plus - QPointF(0, 4), plus + QPointF(0, 4));
    painter.setFont(captionFont(QFont(), false));
    painter.drawText(label.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     Texts::localized("Import…"));
    painter.restore();
}

}  // namespace sorvela::PresetTilePainter
