#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sorvela {

// The symbol a tile draws in two colours, which the app's one-colour symbols cannot give.
namespace CellSymbols {

// A filled check on `accent` when marked; an empty ring when not. Both white, with a soft
// shadow so they read on light and dark photos alike.
void markToggle(QPainter& painter, const QRectF& box, bool isChecked, const QColor& accent);

}  // namespace CellSymbols
}  // namespace sorvela
