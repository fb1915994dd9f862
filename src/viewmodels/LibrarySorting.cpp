// Sorting the scan into `sortedItems`, filtering it into `visibleItems` and keeping the
// focus on a visible photo.

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

#include "models/FileURL.h"
#include "utilities/FileNameOrder.h"
#include "utilities/PhotoCatalog.h"
#include "utilities/SearchFolding.h"
#include "viewmodels/LibraryViewModel.h"

namespace sorvela {

namespace {

// One photo's place in an order, as plain numbers: comparing two is a handful of
// integer comparisons, whatever the order.
struct SortKey {
    qint64 primary = 0;
    qint64 secondary = 0;
    int nameRank = 0;
    qsizetype position = 0;  // scan order breaks every remaining tie

    bool operator<(const SortKey& other) const {
        if (primary != other.primary) {
            return primary < other.primary;
        }
        if (secondary != other.secondary) {
            return secondary < other.secondary;
        }
        if (nameRank != other.nameRank) {
            return nameRank < other.nameRank;
        }
        return position < other.position;
    }
};

// The positions of `items` in the given order. `entryOf[i]` is the catalog entry of
// item i. Dates and sizes count per shot: the earliest date and the largest size of
// the shot's files, so the files of a shot sort together.
QList<qsizetype> sortedPositions(const QList<PhotoItem>& items, const PhotoCatalog& catalog,
                                 const QList<qsizetype>& entryOf, LibraryViewModel::SortOrder order,
                                 bool ascending) {
    using SortOrder = LibraryViewModel::SortOrder;
    const qsizetype count = items.size();
    std::vector<SortKey> keys(count);
    for (qsizetype i = 0; i < count; ++i) {
        keys[i].nameRank = catalog.entry(entryOf[i]).nameRank;
        keys[i].position = i;
    }

    if (order == SortOrder::captureDate) {
        constexpr qint64 undated = std::numeric_limits<qint64>::max();
        std::vector<qint64> shotDate(catalog.shotCount(), undated);
        std::vector<qint64> date(count, undated);
        for (qsizetype i = 0; i < count; ++i) {
            if (items[i].creationDate) {
                date[i] = items[i].creationDate->toMSecsSinceEpoch();
                qint64& earliest = shotDate[catalog.entry(entryOf[i]).shot];
                earliest = std::min(earliest, date[i]);
            }
        }
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 shot = shotDate[catalog.entry(entryOf[i]).shot];
            // Undated shots after every dated one, then by name.
            keys[i].primary = shot == undated ? 1 : 0;
            keys[i].secondary = shot == undated ? 0 : shot;
        }
    } else if (order == SortOrder::fileSize) {
        std::vector<qint64> shotSize(catalog.shotCount(), std::numeric_limits<qint64>::min());
        for (qsizetype i = 0; i < count; ++i) {
            qint64& largest = shotSize[catalog.entry(entryOf[i]).shot];
            largest = std::max(largest, items[i].fileSize);
        }
        for (qsizetype i = 0; i < count; ++i) {
            keys[i].primary = shotSize[catalog.entry(entryOf[i]).shot];
        }
    }

    std::sort(keys.begin(), keys.end());
    QList<qsizetype> positions;
    positions.reserve(count);
    for (const SortKey& key : keys) {
        positions.append(key.position);
    }
    if (!ascending) {
        std::reverse(positions.begin(), positions.end());
    }
    return positions;
}

QList<qsizetype> identityPositions(qsizetype count) {
    QList<qsizetype> positions(count);
    for (qsizetype i = 0; i < count; ++i) {
        positions[i] = i;
    }
    return positions;
}

bool isTrimmedSpace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Spaces and tabs around the text go; line breaks stay.
QString trimmedQuery(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isTrimmedSpace(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

}  // namespace

// The filters of the filter bar and search field, tested in this order: file type,
// marks, rating, name.
struct LibraryFilter {
    const QSet<QString>& hiddenExtensions;
    bool showsOnlyChecked;
    const QSet<QString>& checkedIDs;
    const std::optional<LibraryViewModel::RatingFilter>& ratingFilter;
    const QHash<QString, Rating>& ratings;
    QString foldedQuery;

    bool isActive() const {
        return !hiddenExtensions.isEmpty() || showsOnlyChecked || ratingFilter ||
               !foldedQuery.isEmpty();
    }

    // All but the name: the caller tests that, for every photo at once when it can.
    bool passesAllButName(const PhotoItem& item, const PhotoCatalog::Entry& entry) const {
        if (hiddenExtensions.contains(entry.extension)) {
            return false;
        }
        if (showsOnlyChecked && !checkedIDs.contains(item.url)) {
            return false;
        }
        return !ratingFilter || ratingFilter->passes(ratings.value(entry.pairKey));
    }
};

QList<PhotoItem> LibraryViewModel::sorted(const QList<PhotoItem>& items, SortOrder order,
                                          bool ascending) {
    const PhotoCatalog catalog(items);
    QList<PhotoItem> result;
    result.reserve(items.size());
    for (qsizetype position :
         sortedPositions(items, catalog, identityPositions(items.size()), order, ascending)) {
        result.append(items[position]);
    }
    return result;
}

void LibraryViewModel::setItems(const QList<PhotoItem>& items) {
    const bool changed = items_ != items;
    items_ = items;  // also when equal: the catalogue test below compares the lists' data

    // The scan hands over a catalog of exactly these photos; a deletion leaves a part of
    // them. Anything else (a list from elsewhere) gets a catalog of its own.
    bool catalogued = true;
    if (catalog_->items().constData() == items_.constData() && catalog_->count() == items_.size()) {
        catalogIndex_ = identityPositions(items_.size());
    } else {
        catalogIndex_.clear();
        catalogIndex_.reserve(items_.size());
        for (qsizetype i = 0; catalogued && i < items_.size(); ++i) {
            const std::optional<qsizetype> entry = catalog_->indexOf(items_.at(i).url);
            if (!entry) {
                catalogued = false;
                break;
            }
            catalogIndex_.append(*entry);
        }
        if (!catalogued) {
            catalog_ = std::make_shared<const PhotoCatalog>(items_);
            catalogIndex_ = identityPositions(items_.size());
        }
    }
    // Observers read the catalogue (the file-type counts), so it describes the new list
    // before they hear of it.
    if (changed) {
        emit itemsChanged();
    }
    resort();
}

void LibraryViewModel::resort() {
    sortedOrder_ = sortedPositions(items_, *catalog_, catalogIndex_, sortOrder_, sortsAscending_);
    QList<PhotoItem> sorted;
    sorted.reserve(sortedOrder_.size());
    for (qsizetype position : sortedOrder_) {
        sorted.append(items_.at(position));
    }
    setSortedItems(sorted);
    updateVisibleItems();
}

bool LibraryViewModel::isVisible(const PhotoItem& item) const {
    const LibraryFilter filter{hiddenExtensions_, showsOnlyChecked_,
                               checkedIDs_,       ratingFilter_,
                               ratings_,          SearchFolding::fold(trimmedQuery(searchText_))};
    auto passes = [&](const PhotoCatalog& catalog, qsizetype entry) {
        return filter.passesAllButName(item, catalog.entry(entry)) &&
               (filter.foldedQuery.isEmpty() || catalog.nameContains(entry, filter.foldedQuery));
    };
    if (const std::optional<qsizetype> entry = catalog_->indexOf(item.url)) {
        return passes(*catalog_, *entry);
    }
    return passes(PhotoCatalog({item}), 0);
}

void LibraryViewModel::updateVisibleItems() {
    const LibraryFilter filter{hiddenExtensions_, showsOnlyChecked_,
                               checkedIDs_,       ratingFilter_,
                               ratings_,          SearchFolding::fold(trimmedQuery(searchText_))};
    std::vector<char> shown;
    if (!filter.isActive()) {
        setVisibleItems(sortedItems_);
    } else {
        const std::vector<char> nameMatches = filter.foldedQuery.isEmpty()
                                                  ? std::vector<char>()
                                                  : catalog_->namesContaining(filter.foldedQuery);
        shown.resize(sortedOrder_.size());
        QList<PhotoItem> visible;
        for (qsizetype sorted = 0; sorted < sortedOrder_.size(); ++sorted) {
            const qsizetype position = sortedOrder_.at(sorted);
            const qsizetype entry = catalogIndex_.at(position);
            const PhotoItem& item = items_.at(position);
            if ((nameMatches.empty() || nameMatches[entry]) &&
                filter.passesAllButName(item, catalog_->entry(entry))) {
                visible.append(item);
                shown[sorted] = 1;
            }
        }
        setVisibleItems(visible);
    }
    repairFocus(shown);
}

std::optional<qsizetype> LibraryViewModel::sortedPosition(const QString& url) const {
    const std::optional<qsizetype> entry = catalog_->indexOf(url);
    if (!entry) {
        return std::nullopt;
    }
    // Items and catalog entries line up unless a deletion took some items away.
    qsizetype position = *entry;
    if (position >= catalogIndex_.size() || catalogIndex_.at(position) != *entry) {
        const auto found = std::find(catalogIndex_.cbegin(), catalogIndex_.cend(), *entry);
        if (found == catalogIndex_.cend()) {
            return std::nullopt;
        }
        position = found - catalogIndex_.cbegin();
    }
    const auto sorted = std::find(sortedOrder_.cbegin(), sortedOrder_.cend(), position);
    if (sorted == sortedOrder_.cend()) {
        return std::nullopt;
    }
    return sorted - sortedOrder_.cbegin();
}

void LibraryViewModel::repairFocus(const std::vector<char>& shown) {
    if (visibleItems_.isEmpty()) {
        setFocusedID(std::nullopt);
        setViewMode(ViewMode::grid);
        return;
    }
    if (!focusedID_) {
        setFocusedID(visibleItems_.constFirst().url);
        return;
    }
    if (focusedIndex()) {
        return;  // still visible: the focus stays
    }
    const std::optional<qsizetype> hidden = sortedPosition(*focusedID_);
    if (!hidden || shown.empty()) {
        setFocusedID(visibleItems_.constFirst().url);
        return;
    }
    // Hidden by a filter: the next visible photo in sort order, else the nearest before.
    for (qsizetype sorted = *hidden + 1; sorted < qsizetype(shown.size()); ++sorted) {
        if (shown[sorted]) {
            setFocusedID(sortedItems_.at(sorted).url);
            return;
        }
    }
    for (qsizetype sorted = *hidden - 1; sorted >= 0; --sorted) {
        if (shown[sorted]) {
            setFocusedID(sortedItems_.at(sorted).url);
            return;
        }
    }
}

void LibraryViewModel::toggleExtension(const QString& ext) {
    QSet<QString> extensions = hiddenExtensions_;
    const bool wasHidden = extensions.remove(ext);
    setHiddenExtensions(extensions);
    if (!wasHidden) {
        extensions.insert(ext);
        setHiddenExtensions(extensions);
    }
}

QList<LibraryViewModel::ExtensionCount> LibraryViewModel::extensionCounts() const {
    QHash<QString, int> counts;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        ++counts[catalog_->entry(catalogIndex_.at(i)).extension];
    }
    QList<ExtensionCount> result;
    result.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        result.append({it.key(), it.value()});
    }
    std::sort(result.begin(), result.end(), [](const ExtensionCount& a, const ExtensionCount& b) {
        return compareCodePoints(a.ext, b.ext) < 0;
    });
    return result;
}

}  // namespace sorvela
