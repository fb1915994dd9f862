#pragma once

#include <QString>

#include <optional>

namespace sorvela {

// Why the grid shows no photo although the source has some, and the one button that
// undoes the cause. The first cause that holds wins: a search, then the marked-only
// filter, then the rating filter, and last the file-type filter.
struct GridEmptyState {
    enum class Cause { noMatches, noMarkedFiles, noMatchingRatings, allFilesHidden };

    struct Filters {
        bool hasVisibleItems = false;
        bool hasItems = false;
        QString searchText = {};
        bool showsOnlyChecked = false;
        bool hasRatingFilter = false;
    };

    Cause cause;
    QString symbol;  // the symbol's name
    QString title;
    QString description;  // may hold the search text: plain text
    QString buttonTitle;

    // The state to show over the grid, or none while any photo is visible.
    static std::optional<GridEmptyState> forFilters(const Filters& filters);
};

}  // namespace sorvela
