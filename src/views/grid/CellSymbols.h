#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sorvela {

// The pictograms a thumbnail tile paints straight into its frame: the placeholders for a
// photo or a video still loading, the warning for a file that cannot be read, and the
// two-coloured mark toggle. Each fills the square `box`.
namespace CellSymbols {

void photo(QPainter& painter, const QRectF& box, const QColor& color);
void film(QPainter& painter, const QRectF& box, const QColor& color);
void warning(QPainter& painter, const QRectF& box, const QColor& color);
// A filled check on `accent` when marked; an empty ring when not. Both white, with a soft
// shadow so they read on light and dark photos alike.
void markToggle(QPainter& painter, const QRectF& box, bool isChecked, const QColor& accent);

}  // namespace CellSymbols
}  // namespace sorvela
