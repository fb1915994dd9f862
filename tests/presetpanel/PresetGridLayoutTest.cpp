/*
 * Checks the preset grid's geometry: how many columns fit a width, where cells and section headers
 * land, and where a header sits as the view scrolls. The expected numbers follow an 8-pixel outer
 * margin, 6-pixel gaps and a 120-pixel minimum column, e.g. 8 + 120 + 6 + 120 + 8 = 262 is the
 * narrowest width with two columns.
 */
#include <gtest/gtest.h>

#include "views/presets/PresetGridLayout.h"

namespace sorvela {
namespace {

// Builds a section with `cells` placeholder cells of kind none, since only their count matters to
// the layout; an empty title gives a section with no header.
PresetGridSection section(const QString& title, int cells, std::optional<bool> expanded = std::nullopt) {
    PresetGridSection s{title, cells, expanded, {}};
    for (int i = 0; i < cells; ++i) {
        s.cells.append({PresetGridCell::Kind::none, std::nullopt});
    }
    return s;
}

TEST(PresetGridLayout, ColumnsAreAtLeast120Wide) {
    const struct {
        int width;
        int columns;
    } cases[] = {{100, 1}, {261, 1}, {262, 2}, {280, 2}, {400, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(PresetGridLayout::columnCount(c.width), c.columns) << c.width;
        // Below 136 (8 + 120 + 8) one column cannot reach 120, so only a positive width is
        // required there.
        EXPECT_GE(PresetGridLayout::cellWidthFor(c.width), c.width >= 136 ? 120 : 1) << c.width;
    }
}

TEST(PresetGridLayout, HeadersPinUntilTheirSectionEnds) {
    // Two columns of 127 at width 276; cells 50 high, headers 30.
    const auto layout = PresetGridLayout::make({section("", 3), section("Warm", 4, true)}, 276, 30, 50);
    ASSERT_EQ(layout.columns, 2);
    ASSERT_EQ(layout.cells.size(), 7);
    EXPECT_EQ(layout.cells[0].rect, QRect(8, 0, 127, 50));
    EXPECT_EQ(layout.cells[1].rect, QRect(141, 0, 127, 50));
    // The third cell wraps to a second row, 50 + 6 down.
    EXPECT_EQ(layout.cells[2].rect.top(), 56);
    ASSERT_EQ(layout.headers.size(), 1);
    const auto& header = layout.headers[0];
    // The untitled first section adds no header; Warm's follows its two rows, at 2 × 56 = 112.
    EXPECT_EQ(header.rect.top(), 112);
    EXPECT_EQ(layout.cells[3].rect.top(), 142);
    // Four cells in two columns make two rows below the header: 142 + (50 + 6) × 2 = 254.
    EXPECT_EQ(header.sectionEnd, 142 + 50 + 6 + 50 + 6);
    EXPECT_EQ(layout.height, header.sectionEnd + 8);

    EXPECT_EQ(PresetGridLayout::pinned(header, 0).top(), 112);    // not reached yet
    EXPECT_EQ(PresetGridLayout::pinned(header, 150).top(), 150);  // pinned to the top
    // At scroll 240 the header would end at 270, past 254, so it is pushed up to 254 − 30 = 224.
    EXPECT_EQ(PresetGridLayout::pinned(header, 240).top(), header.sectionEnd - 30);  // pushed up
}

}  // namespace
}  // namespace sorvela
