#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace sorvela {

// The app's pictograms, by the names the views use ("sdcard", "eject.fill", ...). Each
// name maps to one drawing: the desktop icon theme's icon when the theme has one, and
// our own vector drawing otherwise, so every control shows a symbol with or without an
// installed theme. Drawings follow the palette's text colour (or the given colour).
namespace Symbols {

QIcon icon(const QString& name);
// The same drawing in one fixed colour, for symbols that carry a meaning by colour
// (a brown cup, a white check on the accent colour).
QIcon icon(const QString& name, const QColor& color);

// Paints our drawing of `name` into the square `box`, for views that paint symbols
// straight into a frame (grid tiles, star rows) rather than showing an icon.
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// Every name that has a drawing; `icon` of another name is a null icon.
QStringList names();
bool hasSymbol(const QString& name);

// The freedesktop icon name tried first for `name`; empty when we always draw it.
QString themeName(const QString& name);

}  // namespace Symbols
}  // namespace sorvela
