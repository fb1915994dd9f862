// The focus, moving it, the photos around it, and the view switches that hang off it.

#include <QSet>

#include <algorithm>

#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

// The hint is written from a const method. It is none when nothing is focused or the focused URL
// is not among the visible items.
std::optional<qsizetype> LibraryViewModel::focusedIndex() const {
    if (!focusedID_) {
        return std::nullopt;
    }
    // Arrow keys ask after every move; the place found last time is nearly always
    // still right, so check it before walking the list.
    if (focusHint_ < visibleItems_.size() && visibleItems_[focusHint_].url == *focusedID_) {
        return focusHint_;
    }
    // On a miss the list is walked in full and the hint is moved to the match.
    for (qsizetype i = 0; i < visibleItems_.size(); ++i) {
        if (visibleItems_[i].url == *focusedID_) {
            focusHint_ = i;
            return i;
        }
    }
    return std::nullopt;
}

std::optional<PhotoItem> LibraryViewModel::focusedItem() const {
    if (const std::optional<qsizetype> index = focusedIndex()) {
        return visibleItems_[*index];
    }
    return std::nullopt;
}

// With no focus the first photo takes it. In loupe, up and down step by one like left and right;
// in grid they step by the column count, at least 1.
void LibraryViewModel::moveFocus(MoveDirection direction) {
    const qsizetype count = visibleItems_.size();
    if (count == 0) {
        return;
    }
    const std::optional<qsizetype> index = focusedIndex();
    if (!index) {
        setFocusedID(visibleItems_.constFirst().url);
        return;
    }
    const qsizetype step = viewMode_ == ViewMode::grid ? std::max(columnCount_, 1) : 1;
    qsizetype target = *index;
    switch (direction) {
        case MoveDirection::left:
            target -= 1;
            break;
        case MoveDirection::right:
            target += 1;
            break;
        case MoveDirection::up:
            target -= step;
            break;
        case MoveDirection::down:
            target += step;
            // From the row above a shorter last row, down lands on the last photo.
            if (target >= count && *index / step < (count - 1) / step) {
                target = count - 1;
            }
            break;
    }
    // Moves past either end are dropped; left and right run through the flat list, so they wrap
    // across rows.
    if (target >= 0 && target < count) {
        // Setting the hint here lets the next focusedIndex take its fast path.
        focusHint_ = target;
        setFocusedID(visibleItems_.at(target).url);
    }
}

// With 20 photos, focus 3, radius 2, extraBefore 1 and extraAfter 0, begin is max(0,0)=0 and end
// is min(6,20)=6, giving items 0 to 5. With no focus the slice starts at 0 and holds
// 2·radius+1+extraAfter items.
LibraryViewModel::VisibleSlice LibraryViewModel::filmstripItems(int radius, int extraBefore,
                                                                int extraAfter) const {
    const qsizetype count = visibleItems_.size();
    qsizetype begin = 0;
    qsizetype end = 0;
    if (const std::optional<qsizetype> index = focusedIndex()) {
        begin = std::max<qsizetype>(*index - radius - extraBefore, 0);
        end = std::min<qsizetype>(*index + radius + 1 + extraAfter, count);
    } else {
        end = std::min<qsizetype>(qsizetype(2) * radius + 1 + extraAfter, count);
    }
    // Keeps the length from going negative when a negative radius or extra puts end before begin.
    end = std::max(begin, end);
    return {begin, visibleItems_.mid(begin, end - begin)};
}

QList<PhotoItem> LibraryViewModel::prefetchCandidates(const QStringList& visible,
                                                      int rowsAhead) const {
    // first and last are the outermost sorted positions of any on-screen URL; URLs that are not
    // visible items are ignored.
    const QSet<QString> onScreen(visible.cbegin(), visible.cend());
    const qsizetype count = visibleItems_.size();
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (onScreen.contains(visibleItems_[i].url)) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
    }
    if (first < 0) {
        return {};
    }
    const qsizetype columns = std::max(columnCount_, 1);
    QList<PhotoItem> candidates;
    // With 4 columns, rowsAhead 2, and on-screen items 8 to 11, this adds 12 to 19 and then the
    // row before, 4 to 7; items ahead come first in the list.
    const qsizetype aheadEnd = std::min(last + 1 + columns * std::max(rowsAhead, 0), count);
    for (qsizetype i = last + 1; i < aheadEnd; ++i) {
        candidates.append(visibleItems_[i]);
    }
    for (qsizetype i = std::max<qsizetype>(first - columns, 0); i < first; ++i) {
        candidates.append(visibleItems_[i]);
    }
    return candidates;
}

// The focused URL skips the search through the focus hint. The result alternates by distance
// (index+1, index−1, index+2 and so on), a radius below 1 counts as 1, and an unknown URL gives an
// empty list.
QList<PhotoItem> LibraryViewModel::neighbours(const QString& url, int radius) const {
    qsizetype index = -1;
    if (focusedID_ && *focusedID_ == url) {
        index = focusedIndex().value_or(-1);
    }
    if (index < 0) {
        const auto found = std::find_if(visibleItems_.cbegin(), visibleItems_.cend(),
                                        [&](const PhotoItem& item) { return item.url == url; });
        if (found == visibleItems_.cend()) {
            return {};
        }
        index = found - visibleItems_.cbegin();
    }
    const qsizetype count = visibleItems_.size();
    QList<PhotoItem> result;
    for (qsizetype distance = 1; distance <= std::max(radius, 1); ++distance) {
        if (index + distance < count) {
            result.append(visibleItems_[index + distance]);
        }
        if (index - distance >= 0) {
            result.append(visibleItems_[index - distance]);
        }
    }
    return result;
}

// Without a focus the view mode stays as it is.
void LibraryViewModel::toggleViewMode() {
    if (!focusedID_) {
        return;
    }
    setViewMode(viewMode_ == ViewMode::grid ? ViewMode::loupe : ViewMode::grid);
}

// Returns false, changing nothing, without a source or items; loupe falls back to grid so the
// search field can be used.
bool LibraryViewModel::focusSearch() {
    if (!sourceURL_ || items_.isEmpty()) {
        return false;
    }
    if (viewMode_ == ViewMode::loupe) {
        setViewMode(ViewMode::grid);
    }
    return true;
}

void LibraryViewModel::toggleInspector(InspectorTab tab) {
    // Choosing the tab already shown hides the inspector; any other choice selects that tab and
    // shows it.
    if (showsInspector_ && inspectorTab_ == tab) {
        setShowsInspector(false);
        return;
    }
    setInspectorTab(tab);
    setShowsInspector(true);
}

void LibraryViewModel::requestZoom(ZoomRequest::Command command) {
    if (viewMode_ != ViewMode::loupe) {
        return;
    }
    // The serial goes up on every request, starting at 1, so repeating the same command still
    // makes a new request; outside loupe nothing is requested.
    const int serial = zoomRequest_ ? zoomRequest_->serial : 0;
    setZoomRequest(ZoomRequest{command, serial + 1});
}

}  // namespace sorvela
