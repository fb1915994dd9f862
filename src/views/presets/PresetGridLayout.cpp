#include "views/presets/PresetGridLayout.h"

#include <algorithm>

namespace sorvela {

QString PresetGridCell::identity() const {
    switch (kind) {
    case Kind::none:
        return QStringLiteral("original");
    case Kind::importer:
        return QStringLiteral("import");
    case Kind::preset:
        break;
    }
    return preset->id();
}

int PresetGridLayout::columnCount(int width) {
    const int usable = width - 2 * padding;
    return std::max(1, (usable + spacing) / (minimumColumnWidth + spacing));
}

int PresetGridLayout::cellWidthFor(int width) {
    const int columns = columnCount(width);
    return std::max(1, (width - 2 * padding - spacing * (columns - 1)) / columns);
}

PresetGridLayout PresetGridLayout::make(const QList<PresetGridSection>& sections, int width,
                                        int headerHeight, int cellHeight) {
    PresetGridLayout layout;
    layout.columns = columnCount(width);
    layout.cellWidth = cellWidthFor(width);
    int y = 0;
    for (int s = 0; s < sections.size(); ++s) {
        const PresetGridSection& section = sections[s];
        const bool hasHeader = !section.title.isEmpty();
        const int headerIndex = int(layout.headers.size());
        if (hasHeader) {
            layout.headers.append({s, QRect(0, y, width, headerHeight), 0});
            y += headerHeight;
        }
        if (!section.cells.isEmpty()) {
            const int rows = int((section.cells.size() + layout.columns - 1) / layout.columns);
            for (int i = 0; i < section.cells.size(); ++i) {
                const int row = i / layout.columns;
                const int column = i % layout.columns;
                layout.cells.append({s, i,
                                     QRect(padding + column * (layout.cellWidth + spacing),
                                           y + row * (cellHeight + spacing), layout.cellWidth,
                                           cellHeight)});
            }
            y += rows * cellHeight + (rows - 1) * spacing + spacing;
        }
        if (hasHeader) {
            layout.headers[headerIndex].sectionEnd = y;
        }
    }
    layout.height = y + padding;
    return layout;
}

QRect PresetGridLayout::pinned(const Header& header, int top) {
    QRect rect = header.rect;
    if (rect.top() < top) {
        rect.moveTop(std::min(top, header.sectionEnd - rect.height()));
        rect.moveTop(std::max(rect.top(), header.rect.top()));
    }
    return rect;
}

}  // namespace sorvela
