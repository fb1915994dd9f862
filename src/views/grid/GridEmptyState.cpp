/*
 * Picks the message for an empty grid from the filter state, checking causes in a fixed priority.
 * It returns none while anything is visible. Each state pairs a cause with a symbol name, a title,
 * a message and a button label.
 */
#include "views/grid/GridEmptyState.h"

#include "platform/Texts.h"

namespace sorvela {

std::optional<GridEmptyState> GridEmptyState::forFilters(const Filters& filters) {
    if (filters.hasVisibleItems) {
        return std::nullopt;
    }
    // Search comes first, then marked-only, then rating. A search that matches nothing is reported
    // even while the other filters are also on.
    if (filters.hasItems) {
        // The search text counts exactly as typed: spaces alone still filter.
        if (!filters.searchText.isEmpty()) {
            return GridEmptyState{Cause::noMatches, "magnifyingglass",
                                  Texts::localized("No Matches"),
                                  Texts::format(Texts::localized("No file names contain “%@”."),
                                                {filters.searchText}),
                                  Texts::localized("Clear Search")};
        }
        if (filters.showsOnlyChecked) {
            return GridEmptyState{Cause::noMarkedFiles, "checkmark.circle",
                                  Texts::localized("No Marked Files"),
                                  Texts::localized("Press Return or S on a photo to mark it."),
                                  Texts::localized("Show All Files")};
        }
        if (filters.hasRatingFilter) {
            return GridEmptyState{Cause::noMatchingRatings, "star",
                                  Texts::localized("No Matching Ratings"),
                                  Texts::localized("No files match the star filter."),
                                  Texts::localized("Any Rating")};
        }
    }
    // Also reached when the library has no items at all, or has items that no search, marked-only
    // or rating filter explains.
    return GridEmptyState{Cause::allFilesHidden, "line.3.horizontal.decrease.circle",
                          Texts::localized("All Files Hidden"),
                          Texts::localized("Every file type is filtered out."),
                          Texts::localized("Show All")};
}

}  // namespace sorvela
