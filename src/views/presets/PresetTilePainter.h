#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QFont;
class QPainter;
class QPalette;

namespace sorvela {

struct PresetGridCell;
struct PresetGridSection;

// Draws the preset grid's parts: tiles (a small render of the focused photo through the
// preset, its title and badge), section headers and the import cell.
namespace PresetTilePainter {

struct TileState {
    bool isSelected = false;
    bool isHovered = false;
    bool hasSource = false;   // previews on and a still photo focused
    QImage thumbnail;         // the tile's last render; null before the first
};

// A cell's height for a cell width: the 3:2 thumbnail area and two caption lines with a
// source, a 36-pixel caption without one.
int cellHeight(int cellWidth, bool hasSource, const QFont& font);
int headerHeight(const QFont& font);

void paintTile(QPainter& painter, const QRect& rect, const PresetGridCell& cell,
               const TileState& state, const QPalette& palette);
void paintHeader(QPainter& painter, const QRect& rect, const PresetGridSection& section,
                 bool isHovered, const QPalette& palette);
void paintImportCell(QPainter& painter, const QRect& rect, bool isHovered, const QPalette& palette);

// The tooltip: the title, then the summary on its own line; "The photo as shot" for None.
QString toolTip(const PresetGridCell& cell);
// "B&W", the warning sign, or nothing; the warning wins.
enum class Badge { none, warning, monochrome };
Badge badge(const PresetGridCell& cell);

}  // namespace PresetTilePainter
}  // namespace sorvela
