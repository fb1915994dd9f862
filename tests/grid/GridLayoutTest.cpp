/*
 * Checks how the grid picks its column count and thumbnail side from the view's width and the
 * thumbnail size setting, including unmeasured, narrow and out-of-range inputs. It also checks
 * which empty-grid message GridEmptyState::forFilters shows for a set of filters, with its title,
 * description and button.
 */
#include <gtest/gtest.h>

#include <limits>

#include "views/grid/GridEmptyState.h"
#include "views/grid/GridLayout.h"

namespace sorvela {
namespace {

TEST(GridLayout, ColumnsAndSideForWidthAndThumbnailSize) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // At size 420, a width of 872 still fits two columns but 871 drops to one. The side never
    // falls below 1, even at width 0.
    const struct {
        qreal width;
        double size;
        int columns;
        int side;
    } cases[] = {
        {1000, 180, 5, 188},
        {1000, 100, 9, 101},
        {1000, 420, 2, 484},
        {872, 420, 2, 420},
        {871, 420, 1, 847},
        {0, 180, 1, 1},   // not measured yet
        {30, 180, 1, 6},  // narrower than one thumbnail
        {10, 180, 1, 1},  // never below one point
        // Sizes only an edited settings file can hold: one column.
        {1000, -8, 1, 976},
        {1000, -7.999999, 1, 976},
        {1000, 99, 1, 976},
        {1000, 421, 1, 976},
        {1000, nan, 1, 976},
        {1000, infinity, 1, 976},
    };
    // Sizes of 99 and 421 give one column like NaN, infinity or negatives, so the accepted sizes
    // lie within 100 to 420.
    for (const auto& c : cases) {
        const GridLayout layout = GridLayout::forWidth(c.width, c.size);
        EXPECT_EQ(layout.columnCount, c.columns) << c.width << " / " << c.size;
        EXPECT_EQ(layout.side, c.side) << c.width << " / " << c.size;
    }
    // Pixel size is the side times the device pixel ratio: 188 × 2 = 376 and 188 × 1.5 = 282.
    EXPECT_EQ(GridLayout::forWidth(1000, 180).pixelSize(2), 376);
    EXPECT_EQ(GridLayout::forWidth(1000, 180).pixelSize(1.5), 282);
}

TEST(GridEmptyState, TheFirstCauseThatHoldsIsShown) {
    using Cause = GridEmptyState::Cause;
    const struct {
        GridEmptyState::Filters filters;
        std::optional<Cause> cause;
    } cases[] = {
        {{.hasVisibleItems = true, .hasItems = true, .searchText = "x"}, std::nullopt},
        {{.hasItems = true, .searchText = "zz", .showsOnlyChecked = true}, Cause::noMatches},
        {{.hasItems = true, .searchText = " "}, Cause::noMatches},
        {{.hasItems = true, .showsOnlyChecked = true}, Cause::noMarkedFiles},
        {{.hasItems = true, .hasRatingFilter = true}, Cause::noMatchingRatings},
        {{.hasItems = true}, Cause::allFilesHidden},
    };
    // A search that holds wins over showsOnlyChecked, and a search of one space still counts. Any
    // visible item means no empty state.
    for (const auto& c : cases) {
        const auto state = GridEmptyState::forFilters(c.filters);
        EXPECT_EQ(state ? std::optional(state->cause) : std::nullopt, c.cause);
    }
    // The description quotes the search text as typed, trailing space included.
    const auto search = GridEmptyState::forFilters({.hasItems = true, .searchText = "IMG_9 "});
    EXPECT_EQ(search->title, "No Matches");
    EXPECT_EQ(search->description, "No file names contain “IMG_9 ”.");
    EXPECT_EQ(search->buttonTitle, "Clear Search");
    const auto hidden = GridEmptyState::forFilters({.hasItems = true});
    EXPECT_EQ(hidden->title, "All Files Hidden");
    EXPECT_EQ(hidden->buttonTitle, "Show All");
}

}  // namespace
}  // namespace sorvela
