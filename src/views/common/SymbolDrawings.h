#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

namespace sorvela {

// Our own drawings of the app's symbols, for desktops without an icon theme. Each
// drawing paints into a 24 × 24 box with the painter already scaled to the target size.
using SymbolDrawing = std::function<void(QPainter&, const QColor&)>;

// The drawing for `name`, or an empty function when there is none.
SymbolDrawing symbolDrawing(const QString& name);
QStringList symbolDrawingNames();

}  // namespace sorvela
