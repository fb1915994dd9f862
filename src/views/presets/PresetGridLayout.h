#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

#include "models/DevelopPreset.h"

namespace sorvela {

// One cell of the preset grid: a preset's tile, the tile without a preset ("None"), or
// the import cell.
struct PresetGridCell {
    enum class Kind { preset, none, importer };
    Kind kind = Kind::preset;
    std::optional<DevelopPreset> preset;

    // Stable across rebuilds: the preset's id, "original" for None, "import" for the cell.
    QString identity() const;
};

// A section of the grid: a header (unless `title` is empty) and its cells, which are
// absent while a collapsible section is closed.
struct PresetGridSection {
    QString title;
    int count = 0;
    // None for a fixed header (no chevron, no clicks); else whether it is open.
    std::optional<bool> isExpanded;
    QList<PresetGridCell> cells;
};

// Where the grid's headers and cells sit in its scrolled content: adaptive columns of at
// least 120 pixels with 6 between them, 8 of padding left, right and below.
struct PresetGridLayout {
    static constexpr int minimumColumnWidth = 120;
    static constexpr int spacing = 6;
    static constexpr int padding = 8;

    struct Header {
        int section;
        QRect rect;      // where it sits unpinned
        int sectionEnd;  // the bottom of the section's last cell
    };
    struct Cell {
        int section;
        int index;
        QRect rect;
    };

    int columns = 1;
    int cellWidth = 0;
    int height = 0;
    QList<Header> headers;
    QList<Cell> cells;

    static int columnCount(int width);
    static int cellWidthFor(int width);
    // `cellHeight` gives a cell's height from its width.
    static PresetGridLayout make(const QList<PresetGridSection>& sections, int width,
                                 int headerHeight, int cellHeight);

    // The header's rect with the pinning applied at scroll offset `top`: a header whose
    // section reaches under the top edge stays there until the section's end pushes it up.
    static QRect pinned(const Header& header, int top);
};

}  // namespace sorvela
