/*
 * Builds a table of named vector symbols and answers lookups into it. Each symbol is a function
 * that paints with QPainter in one fixed coordinate space centred on (12, 12). Small path builders
 * (star, tick, arrow, card, cup, circle) and painters (stroke, fill, cup, photo frame, badge) are
 * shared between entries. The table is made once, on the first lookup, and never changes after
 * that. stroke and fill each set both pen and brush before drawing, so no symbol depends on what
 * the one before it left in the painter.
 */
#include "views/common/SymbolDrawings.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace sorvela {

namespace {

// Round caps and joins soften line ends and corners; with round caps, a stroke of almost no length
// still shows as a dot.
QPen outline(const QColor& color, qreal width = 1.8) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Outline only: the brush is cleared so that a closed path such as a ring is not filled with the
// brush an earlier fill left behind.
void stroke(QPainter& p, const QColor& color, const QPainterPath& path, qreal width = 1.8) {
    p.setPen(outline(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Fill only: with no pen, the shape keeps exactly its path's extent and is not widened by half a
// pen width.
void fill(QPainter& p, const QColor& color, const QPainterPath& path) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

QPainterPath star(QPointF centre, qreal outer, qreal inner) {
    QPainterPath path;
    // Walks ten corners 36 degrees apart, alternating between the outer radius (even i, the five
    // tips) and the inner one (the notches). The start angle of -90 degrees points straight up
    // because y grows downwards. For star.fill, i = 0 gives (12, 12.8 - 10) = (12, 2.8), and i =
    // 1, at -54 degrees with radius 4.4, gives about (14.59, 9.24).
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

// A tick scaled by `scale` from (x, y): a short leg from (x, y + 5s) down to (x + 4s, y + 9s),
// then a long leg up to (x + 12s, y). For checkmark (5, 7, 1.15) that is (5, 12.75), (9.6, 17.35),
// (18.8, 7).
QPainterPath checkStroke(qreal x, qreal y, qreal scale) {
    QPainterPath path;
    path.moveTo(x, y + 5 * scale);
    path.lineTo(x + 4 * scale, y + 9 * scale);
    path.lineTo(x + 12 * scale, y);
    return path;
}

// A vertical arrow pointing up or down.
QPainterPath arrow(bool up) {
    // Down mirrors up about y = 12: the tip at 4 becomes 20, the tail at 20 becomes 4, and the
    // barbs' row at 10 becomes 14, so both arrows cover the same span.
    const qreal tip = up ? 4 : 20;
    const qreal tail = up ? 20 : 4;
    const qreal barbs = up ? 10 : 14;
    QPainterPath path;
    // Two subpaths: the shaft from tail to tip, then both barbs meeting at the tip.
    path.moveTo(12, tail);
    path.lineTo(12, tip);
    path.moveTo(6, barbs);
    path.lineTo(12, tip);
    path.lineTo(18, barbs);
    return path;
}

QPainterPath cardOutline() {
    QPainterPath path;
    path.moveTo(9, 3);
    path.lineTo(18, 3);
    path.quadTo(20, 3, 20, 5);
    path.lineTo(20, 19);
    path.quadTo(20, 21, 18, 21);
    path.lineTo(6, 21);
    path.quadTo(4, 21, 4, 19);
    path.lineTo(4, 8);
    // Closing from (4, 8) straight back to the start at (9, 3) cuts the top-left corner off
    // diagonally; the other three corners are rounded by the quadTo steps.
    path.closeSubpath();
    return path;
}

QPainterPath cup() {
    // The body must be a closed path, because drawCup either fills or strokes it.
    QPainterPath path;
    path.moveTo(4, 9);
    path.lineTo(16, 9);
    path.lineTo(15, 16);
    path.quadTo(14.5, 18, 12.5, 18);
    path.lineTo(7.5, 18);
    path.quadTo(5.5, 18, 5, 16);
    path.closeSubpath();
    return path;
}

void drawCup(QPainter& p, const QColor& color, bool filled) {
    if (filled) {
        fill(p, color, cup());
    } else {
        stroke(p, color, cup());
    }
    // Handle, saucer and steam are stroked in both variants; only the body switches between
    // outline and fill.
    QPainterPath handle;
    handle.moveTo(16, 11);
    handle.cubicTo(20, 10.5, 20, 15.5, 15.3, 15);
    stroke(p, color, handle);
    QPainterPath saucer;
    saucer.moveTo(3, 20.5);
    saucer.lineTo(19, 20.5);
    stroke(p, color, saucer);
    QPainterPath steam;
    steam.moveTo(8, 7);
    steam.cubicTo(7, 5.5, 9, 4.5, 8, 3);
    steam.moveTo(12, 7);
    steam.cubicTo(11, 5.5, 13, 4.5, 12, 3);
    // The two steam curves use a thinner pen of 1.4.
    stroke(p, color, steam, 1.4);
}

// Hills and sun are placed as fractions of `frame`, so they scale with it. With frame (3, 5, 18,
// 14), whose right is 21 and bottom is 19, the hills run (4, 17), (9.84, 12), (13.8, 15.08),
// (16.5, 13.12), (20, 17) and the sun sits at (15.96, 9.2).
void drawPhotoFrame(QPainter& p, const QColor& color, const QRectF& frame) {
    QPainterPath border;
    border.addRoundedRect(frame, 2, 2);
    stroke(p, color, border);
    QPainterPath hills;
    hills.moveTo(frame.left() + 1, frame.bottom() - 2);
    hills.lineTo(frame.left() + frame.width() * 0.38, frame.top() + frame.height() * 0.5);
    hills.lineTo(frame.left() + frame.width() * 0.6, frame.top() + frame.height() * 0.72);
    hills.lineTo(frame.left() + frame.width() * 0.75, frame.top() + frame.height() * 0.58);
    hills.lineTo(frame.right() - 1, frame.bottom() - 2);
    stroke(p, color, hills, 1.5);
    QPainterPath sun;
    sun.addEllipse(QPointF(frame.left() + frame.width() * 0.72, frame.top() + frame.height() * 0.3),
                   1.6, 1.6);
    fill(p, color, sun);
}

QPainterPath circle(qreal radius = 9.5) {
    // Radius 9.5 about (12, 12) spans 2.5 to 21.5 on both axes.
    QPainterPath path;
    path.addEllipse(QPointF(12, 12), radius, radius);
    return path;
}

// A filled disc with a mark knocked out of it.
void drawBadge(QPainter& p, const QColor& color, const QPainterPath& mark) {
    p.save();
    fill(p, color, circle());
    // Clear turns every pixel the stroke covers transparent on the painted device, so the pen
    // colour does not matter, and the stroke erases the disc and anything painted there before.
    // restore brings back the normal composition mode for later painting.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    stroke(p, Qt::black, mark, 2.2);
    p.restore();
}

QHash<QString, SymbolDrawing> makeDrawings() {
    // Every entry paints in the same coordinates, roughly 2 to 22 on each axis. Nothing here
    // scales them, so the painter's transform at call time sets the symbol's size and place.
    QHash<QString, SymbolDrawing> drawings;
    drawings.insert("sdcard", [](QPainter& p, const QColor& c) {
        stroke(p, c, cardOutline());
        QPainterPath contacts;
        // Three short contacts under the card's top edge, drawn with a thinner pen than the
        // outline.
        for (qreal x : {9.5, 12.5, 15.5}) {
            contacts.moveTo(x, 5.5);
            contacts.lineTo(x, 8.5);
        }
        stroke(p, c, contacts, 1.4);
    });
    drawings.insert("internaldrive", [](QPainter& p, const QColor& c) {
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 7, 18, 10), 2.5, 2.5);
        stroke(p, c, body);
        QPainterPath light;
        // The small filled dot at (17, 12) sits inside the right end of the body, which spans x 3
        // to 21.
        light.addEllipse(QPointF(17, 12), 1.2, 1.2);
        fill(p, c, light);
    });
    drawings.insert("folder", [](QPainter& p, const QColor& c) {
        QPainterPath path;
        path.moveTo(3, 6.5);
        path.quadTo(3, 5, 4.5, 5);
        path.lineTo(9, 5);
        path.lineTo(11, 7);
        path.lineTo(19.5, 7);
        path.quadTo(21, 7, 21, 8.5);
        path.lineTo(21, 17.5);
        path.quadTo(21, 19, 19.5, 19);
        path.lineTo(4.5, 19);
        path.quadTo(3, 19, 3, 17.5);
        path.closeSubpath();
        stroke(p, c, path);
        QPainterPath tab;
        // The stroked line across y 10 marks off the folder's front from its back flap.
        tab.moveTo(3, 10);
        tab.lineTo(21, 10);
        stroke(p, c, tab, 1.4);
    });
    drawings.insert("eject.fill", [](QPainter& p, const QColor& c) {
        QPainterPath triangle;
        triangle.moveTo(12, 4);
        triangle.lineTo(20, 14);
        triangle.lineTo(4, 14);
        triangle.closeSubpath();
        // The base bar joins the triangle's path. The two shapes do not overlap (the triangle ends
        // at y 14 and the bar starts at 16.5), so a single fill covers both.
        triangle.addRoundedRect(QRectF(4, 16.5, 16, 3), 1, 1);
        fill(p, c, triangle);
    });
    drawings.insert("cup.and.saucer", [](QPainter& p, const QColor& c) { drawCup(p, c, false); });
    drawings.insert("cup.and.saucer.fill",
                    [](QPainter& p, const QColor& c) { drawCup(p, c, true); });
    drawings.insert("exclamationmark.triangle", [](QPainter& p, const QColor& c) {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        stroke(p, c, triangle);
        QPainterPath mark;
        mark.moveTo(12, 9);
        mark.lineTo(12, 14);
        mark.moveTo(12, 17);
        mark.lineTo(12, 17.2);
        stroke(p, c, mark, 2);
    });
    drawings.insert(
        "photo", [](QPainter& p, const QColor& c) { drawPhotoFrame(p, c, QRectF(3, 5, 18, 14)); });
    drawings.insert("film", [](QPainter& p, const QColor& c) {
        QPainterPath body;
        body.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        // The two vertical lines mark off the side strips from 3 to 7 and from 17 to 21. The
        // sprocket holes, 1.4 wide at x 4.3 and 18.3, sit centred within them.
        body.moveTo(7, 5);
        body.lineTo(7, 19);
        body.moveTo(17, 5);
        body.lineTo(17, 19);
        stroke(p, c, body);
        QPainterPath holes;
        for (qreal y : {7.5, 11.0, 14.5}) {
            holes.addRect(QRectF(4.3, y, 1.4, 2));
            holes.addRect(QRectF(18.3, y, 1.4, 2));
        }
        fill(p, c, holes);
    });
    drawings.insert("photo.on.rectangle.angled", [](QPainter& p, const QColor& c) {
        p.save();
        // Rotates -10 degrees about (12, 12) for the back card only. restore undoes it before the
        // front frame, which therefore stays upright and, being drawn second, lies over the back.
        p.translate(12, 12);
        p.rotate(-10);
        p.translate(-12, -12);
        QPainterPath back;
        back.addRoundedRect(QRectF(5, 3, 16, 12), 2, 2);
        stroke(p, c, back, 1.4);
        p.restore();
        drawPhotoFrame(p, c, QRectF(3, 8, 16, 12));
    });
    drawings.insert("square.grid.2x2", [](QPainter& p, const QColor& c) {
        QPainterPath squares;
        for (qreal x : {4.0, 13.5}) {
            for (qreal y : {4.0, 13.5}) {
                // Squares 6.5 wide at 4 and 13.5 span 4 to 10.5 and 13.5 to 20, leaving a gap of 3
                // between them.
                squares.addRoundedRect(QRectF(x, y, 6.5, 6.5), 1.5, 1.5);
            }
        }
        stroke(p, c, squares, 1.6);
    });
    drawings.insert("square.and.arrow.up", [](QPainter& p, const QColor& c) {
        QPainterPath box;
        // The box's top is left open between 8.5 and 15.5, where the arrow's shaft leaves it.
        box.moveTo(8.5, 9);
        box.lineTo(6, 9);
        box.lineTo(6, 21);
        box.lineTo(18, 21);
        box.lineTo(18, 9);
        box.lineTo(15.5, 9);
        stroke(p, c, box);
        QPainterPath arrow;
        arrow.moveTo(12, 15);
        arrow.lineTo(12, 3);
        arrow.moveTo(8.5, 6.5);
        arrow.lineTo(12, 3);
        arrow.lineTo(15.5, 6.5);
        stroke(p, c, arrow);
    });
    drawings.insert("line.3.horizontal.decrease", [](QPainter& p, const QColor& c) {
        QPainterPath lines;
        // Three lines centred on x = 12 that shrink from 18 to 11 to 4 in length.
        lines.moveTo(3, 7);
        lines.lineTo(21, 7);
        lines.moveTo(6.5, 12);
        lines.lineTo(17.5, 12);
        lines.moveTo(10, 17);
        lines.lineTo(14, 17);
        stroke(p, c, lines, 2);
    });
    drawings.insert("line.3.horizontal.decrease.circle", [](QPainter& p, const QColor& c) {
        stroke(p, c, circle());
        QPainterPath lines;
        lines.moveTo(7, 9);
        lines.lineTo(17, 9);
        lines.moveTo(9, 12.5);
        lines.lineTo(15, 12.5);
        lines.moveTo(11, 16);
        lines.lineTo(13, 16);
        stroke(p, c, lines, 1.6);
    });
    drawings.insert("checkmark", [](QPainter& p, const QColor& c) {
        // With these values the tick runs from (5, 12.75) down to (9.6, 17.35) and up to (18.8,
        // 7).
        stroke(p, c, checkStroke(5, 7, 1.15), 2.2);
    });
    drawings.insert("checkmark.circle", [](QPainter& p, const QColor& c) {
        stroke(p, c, circle());
        // A scale of 0.75 fits the tick inside the ring: (7.5, 12.25), (10.5, 15.25), (16.5, 8.5).
        stroke(p, c, checkStroke(7.5, 8.5, 0.75), 2);
    });
    drawings.insert("checkmark.circle.fill", [](QPainter& p, const QColor& c) {
        // The same tick as checkmark.circle, knocked out of a filled disc instead of drawn inside
        // a ring.
        drawBadge(p, c, checkStroke(7.5, 8.5, 0.75));
    });
    drawings.insert("xmark.circle.fill", [](QPainter& p, const QColor& c) {
        QPainterPath cross;
        cross.moveTo(8.5, 8.5);
        cross.lineTo(15.5, 15.5);
        cross.moveTo(15.5, 8.5);
        cross.lineTo(8.5, 15.5);
        drawBadge(p, c, cross);
    });
    drawings.insert("star", [](QPainter& p, const QColor& c) {
        // The centre sits at y 12.8 because the tips reach 2.8 at the top but the lowest tips only
        // about 20.9, which balances the shape around 12. The outline's outer radius of 9.5 plus
        // half its 1.5 pen reaches about 10.25, close to the filled star's 10.
        stroke(p, c, star(QPointF(12, 12.8), 9.5, 4.2), 1.5);
    });
    drawings.insert("star.fill", [](QPainter& p, const QColor& c) {
        fill(p, c, star(QPointF(12, 12.8), 10, 4.4));
    });
    // Both arrows are stroked with a pen of 2 and share the same horizontal centre at x 12.
    drawings.insert("arrow.up", [](QPainter& p, const QColor& c) { stroke(p, c, arrow(true), 2); });
    drawings.insert("arrow.down",
                    [](QPainter& p, const QColor& c) { stroke(p, c, arrow(false), 2); });
    drawings.insert("magnifyingglass", [](QPainter& p, const QColor& c) {
        QPainterPath lens;
        lens.addEllipse(QPointF(10, 10), 6, 6);
        // The handle starts at (14.5, 14.5), about 6.4 from the lens centre and so just past the
        // radius-6 ring, and runs down-right to (20.5, 20.5).
        lens.moveTo(14.5, 14.5);
        lens.lineTo(20.5, 20.5);
        stroke(p, c, lens, 2);
    });
    drawings.insert("doc.on.doc", [](QPainter& p, const QColor& c) {
        QPainterPath back;
        // Only the visible part of the back page is drawn. It starts at (8, 5), above the front
        // page's top edge at 7, and ends at (18, 17), right of the front page's edge at 16, so no
        // line crosses the front page.
        back.moveTo(8, 5);
        back.lineTo(8, 4.5);
        back.quadTo(8, 3, 9.5, 3);
        back.lineTo(18.5, 3);
        back.quadTo(20, 3, 20, 4.5);
        back.lineTo(20, 15.5);
        back.quadTo(20, 17, 18.5, 17);
        back.lineTo(18, 17);
        stroke(p, c, back, 1.5);
        QPainterPath front;
        front.addRoundedRect(QRectF(4, 7, 12, 14), 1.5, 1.5);
        stroke(p, c, front, 1.6);
    });
    drawings.insert("trash.fill", [](QPainter& p, const QColor& c) {
        QPainterPath lid;
        // The lid and its handle are stroked, while the can below is filled.
        lid.moveTo(3.5, 6);
        lid.lineTo(20.5, 6);
        lid.moveTo(9, 6);
        lid.lineTo(9.5, 3.5);
        lid.lineTo(14.5, 3.5);
        lid.lineTo(15, 6);
        stroke(p, c, lid, 1.8);
        QPainterPath can;
        can.moveTo(5.5, 8);
        can.lineTo(18.5, 8);
        can.lineTo(17.3, 20);
        can.quadTo(17.2, 21, 16.2, 21);
        can.lineTo(7.8, 21);
        can.quadTo(6.8, 21, 6.7, 20);
        can.closeSubpath();
        fill(p, c, can);
    });
    drawings.insert("heart.fill", [](QPainter& p, const QColor& c) {
        QPainterPath heart;
        // Starts at the bottom point and uses two cubics per lobe, ending back at (12, 20.5), so
        // the fill closes the shape.
        heart.moveTo(12, 20.5);
        heart.cubicTo(3, 14, 2, 10, 3.5, 7);
        heart.cubicTo(5.5, 3.5, 10.5, 4, 12, 7.5);
        heart.cubicTo(13.5, 4, 18.5, 3.5, 20.5, 7);
        heart.cubicTo(22, 10, 21, 14, 12, 20.5);
        fill(p, c, heart);
    });
    drawings.insert("plus", [](QPainter& p, const QColor& c) {
        QPainterPath cross;
        cross.moveTo(12, 5);
        cross.lineTo(12, 19);
        cross.moveTo(5, 12);
        cross.lineTo(19, 12);
        stroke(p, c, cross, 2);
    });
    drawings.insert("minus", [](QPainter& p, const QColor& c) {
        QPainterPath bar;
        bar.moveTo(5, 12);
        bar.lineTo(19, 12);
        stroke(p, c, bar, 2);
    });
    drawings.insert("chevron.right", [](QPainter& p, const QColor& c) {
        QPainterPath chevron;
        chevron.moveTo(9, 5);
        chevron.lineTo(16, 12);
        chevron.lineTo(9, 19);
        stroke(p, c, chevron, 2.2);
    });
    drawings.insert("chevron.up.chevron.down", [](QPainter& p, const QColor& c) {
        QPainterPath chevrons;
        chevrons.moveTo(7, 9.5);
        chevrons.lineTo(12, 4.5);
        chevrons.lineTo(17, 9.5);
        chevrons.moveTo(7, 14.5);
        chevrons.lineTo(12, 19.5);
        chevrons.lineTo(17, 14.5);
        stroke(p, c, chevrons, 2.2);
    });
    drawings.insert("exclamationmark.triangle.fill", [](QPainter& p, const QColor& c) {
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.addRoundedRect(QRectF(10.9, 8.5, 2.2, 6.5), 1.1, 1.1);
        mark.addEllipse(QPointF(12, 17.4), 1.3, 1.3);
        // subtracted cuts the stem and dot out of the triangle's geometry. Unlike drawBadge, this
        // hole erases nothing that was painted before.
        fill(p, c, triangle.subtracted(mark));
    });
    drawings.insert("slider.horizontal.3", [](QPainter& p, const QColor& c) {
        QPainterPath lines;
        // Each pair gives a rail's y and its knob's x. The knob circles share the stroked path, so
        // the rail shows running through each ring.
        for (const auto& [y, knob] : {std::pair{6.0, 15.0}, {12.0, 8.0}, {18.0, 13.0}}) {
            lines.moveTo(3, y);
            lines.lineTo(21, y);
            lines.addEllipse(QPointF(knob, y), 2.2, 2.2);
        }
        stroke(p, c, lines, 1.6);
    });
    drawings.insert("info.circle", [](QPainter& p, const QColor& c) {
        QPainterPath ring;
        // This ring has radius 9, not the 9.5 of the shared circle, and a thinner pen of 1.6.
        ring.addEllipse(QPointF(12, 12), 9, 9);
        stroke(p, c, ring, 1.6);
        QPainterPath stem;
        stem.moveTo(12, 10.5);
        stem.lineTo(12, 16.5);
        stroke(p, c, stem, 2);
        QPainterPath dot;
        dot.addEllipse(QPointF(12, 7.5), 1.2, 1.2);
        fill(p, c, dot);
    });
    drawings.insert("camera.filters", [](QPainter& p, const QColor& c) {
        // Three overlapping lens filters.
        QPainterPath circles;
        // The three discs of radius 5.5 overlap because their centres lie only 7 to about 6.9
        // apart.
        circles.addEllipse(QPointF(12, 8.5), 5.5, 5.5);
        circles.addEllipse(QPointF(8.5, 14.5), 5.5, 5.5);
        circles.addEllipse(QPointF(15.5, 14.5), 5.5, 5.5);
        stroke(p, c, circles, 1.5);
    });
    return drawings;
}

}  // namespace

namespace {

const QHash<QString, SymbolDrawing>& drawings() {
    // Built on the first call only; C++ makes the initialisation of a function-local static happen
    // once, even when two threads reach it at the same time.
    static const QHash<QString, SymbolDrawing> all = makeDrawings();
    return all;
}

}  // namespace

SymbolDrawing symbolDrawing(const QString& name) {
    // An unknown name yields a default-constructed SymbolDrawing rather than failing.
    return drawings().value(name);
}

QStringList symbolDrawingNames() {
    // A QHash keeps its keys in no fixed order, so the names are sorted to come out the same every
    // time.
    QStringList names = drawings().keys();
    names.sort();
    return names;
}

}  // namespace sorvela
