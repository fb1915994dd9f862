/*
 * Holds a copy of the photo list and a URL-to-row hash that is rebuilt after every change. Marks,
 * focus and ratings are read live from the library whenever a role is asked for. setItems keeps a
 * run that overlapWith finds shared with the new list and inserts and removes rows around it; when
 * no such run exists, it resets the model. Mark and rating changes repaint every row, while a
 * focus change repaints only the old and the new focus rows.
 */
#include "views/grid/PhotoListModel.h"

#include <algorithm>

#include "models/FileURL.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCell.h"
#include "views/grid/ThumbnailCellStore.h"

namespace sorvela {

PhotoListModel::PhotoListModel(LibraryViewModel& library, QObject* parent)
    : QAbstractListModel(parent), library_(library), shownFocus_(library.focusedID()) {
    connect(&library_, &LibraryViewModel::checkedIDsChanged, this,
            [this] { changedForAllRows(PhotoCheckedRole); });
    connect(&library_, &LibraryViewModel::ratingsChanged, this,
            [this] { changedForAllRows(PhotoRatingRole); });
    connect(&library_, &LibraryViewModel::focusedIDChanged, this, &PhotoListModel::focusChanged);
}

void PhotoListModel::setItems(const QList<PhotoItem>& items) {
    // Equal lists emit nothing, so repeated calls with the same items leave views untouched.
    if (items == items_) {
        return;
    }
    // A window that slid along the list or grew at an end (the filmstrip's) keeps the
    // rows it shares with the new one, so views keep their place; anything else starts
    // over.
    const std::optional<Overlap> overlap = overlapWith(items);
    if (!overlap) {
        beginResetModel();
        items_ = items;
        indexRows();
        endResetModel();
        return;
    }
    // Rows come in before others go, so a view's position never has to pass through an
    // empty list. At most one of the ends gains rows and loses none, or the other way.
    const qsizetype oldTail = items_.size() - overlap->oldStart - overlap->length;
    if (overlap->newStart > 0) {
        beginInsertRows({}, 0, int(overlap->newStart) - 1);
        items_ = items.mid(0, overlap->newStart) + items_;
        indexRows();
        endInsertRows();
    }
    const qsizetype newEnd = overlap->newStart + overlap->length;
    if (newEnd < items.size()) {
        const int first = int(items_.size());
        beginInsertRows({}, first, first + int(items.size() - newEnd) - 1);
        items_ += items.mid(newEnd);
        indexRows();
        endInsertRows();
    }
    if (oldTail > 0) {
        // Rows prepended above shift the shared run down by newStart, so the old tail begins at
        // newStart + oldStart + length.
        const int first = int(overlap->newStart + overlap->oldStart + overlap->length);
        beginRemoveRows({}, first, first + int(oldTail) - 1);
        items_.remove(first, oldTail);
        indexRows();
        endRemoveRows();
    }
    if (overlap->oldStart > 0) {
        beginRemoveRows({}, 0, int(overlap->oldStart) - 1);
        items_.remove(0, overlap->oldStart);
        indexRows();
        endRemoveRows();
    }
    Q_ASSERT(items_ == items);
}

std::optional<PhotoListModel::Overlap> PhotoListModel::overlapWith(
    const QList<PhotoItem>& items) const {
    // An empty list on either side has no shared run, so the model resets.
    if (items_.isEmpty() || items.isEmpty()) {
        return std::nullopt;
    }
    // Either the new list starts inside the old one, or the old one inside the new one;
    // from there on both must agree for as long as both last.
    auto agreeFrom = [&](qsizetype oldStart, qsizetype newStart) -> std::optional<Overlap> {
        // The run goes to the end of the shorter remainder, and any photo that differs within it
        // rejects the overlap.
        const qsizetype length = std::min(items_.size() - oldStart, items.size() - newStart);
        if (std::equal(items_.begin() + oldStart, items_.begin() + oldStart + length,
                       items.begin() + newStart)) {
            return Overlap{oldStart, newStart, length};
        }
        return std::nullopt;
    };
    // The first case is that the new list's first photo is already listed, at row oldStart of the
    // current list.
    if (const auto row = rowOf(items.front().url)) {
        return agreeFrom(*row, 0);
    }
    // The second case is that the current first photo appears later in the new list. The check at
    // > 0 excludes -1, which means absent.
    if (const qsizetype at = items.indexOf(items_.front()); at > 0) {
        return agreeFrom(0, at);
    }
    return std::nullopt;
}

void PhotoListModel::indexRows() {
    // The hash is rebuilt after each step of setItems, so rowOf matches items_ by the time views
    // react to the end-of-change signals. If a URL appears more than once, its last row wins.
    rows_.clear();
    rows_.reserve(items_.size());
    for (int row = 0; row < items_.size(); ++row) {
        rows_.insert(items_[row].url, row);
    }
}

std::optional<int> PhotoListModel::rowOf(const QString& url) const {
    const auto found = rows_.constFind(url);
    return found == rows_.constEnd() ? std::nullopt : std::optional<int>(found.value());
}

int PhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const PhotoItem& item = items_[index.row()];
    switch (role) {
        case PhotoURLRole:
            return item.url;
        case PhotoCheckedRole:
            return library_.checkedIDs().contains(item.url);
        case PhotoFocusedRole:
            return library_.focusedID() == item.url;
        case PhotoRatingRole:
            return int(library_.rating(item.url).rawValue());
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return FileURL::fileName(item.url).toString();
        case Qt::AccessibleDescriptionRole: {
            ThumbnailCell cell;
            cell.url = item.url;
            cell.isChecked = library_.checkedIDs().contains(item.url);
            cell.rating = library_.rating(item.url);
            // The Exif summary and the unreadable flag are filled in only for photos the store has
            // on screen. Any other photo is described from its URL, mark and rating alone.
            if (store_ && store_->isOnScreen(item.url)) {
                const ThumbnailCellStore::State state = store_->state(item.url, 0);
                cell.exif = state.exif;
                cell.isUnreadable = state.isUnreadable;
            }
            return cell.accessibleValue();
        }
        default:
            return {};
    }
}

void PhotoListModel::changedForAllRows(int role) {
    if (!items_.isEmpty()) {
        // One signal covers every row but names only the one role.
        emit dataChanged(index(0), index(int(items_.size()) - 1), {role});
    }
}

void PhotoListModel::focusChanged() {
    const std::optional<QString> focus = library_.focusedID();
    // Both the focus shown before and the new one are repainted. Either one may be absent, or
    // missing from the list, and is then skipped.
    for (const auto& url : {shownFocus_, focus}) {
        if (const auto row = url ? rowOf(*url) : std::nullopt) {
            emit dataChanged(index(*row), index(*row), {PhotoFocusedRole});
        }
    }
    shownFocus_ = focus;
}

}  // namespace sorvela
