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
    if (items == items_) {
        return;
    }
    // A list grown at either end (the filmstrip's window) gains rows; any other change
    // starts over.
    const qsizetype added = items.size() - items_.size();
    if (added > 0 && !items_.isEmpty()) {
        if (std::equal(items_.begin(), items_.end(), items.begin() + added)) {
            beginInsertRows({}, 0, int(added) - 1);
            items_ = items;
            indexRows();
            endInsertRows();
            return;
        }
        if (std::equal(items_.begin(), items_.end(), items.begin())) {
            beginInsertRows({}, int(items_.size()), int(items.size()) - 1);
            items_ = items;
            indexRows();
            endInsertRows();
            return;
        }
    }
    beginResetModel();
    items_ = items;
    indexRows();
    endResetModel();
}

void PhotoListModel::indexRows() {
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
        emit dataChanged(index(0), index(int(items_.size()) - 1), {role});
    }
}

void PhotoListModel::focusChanged() {
    const std::optional<QString> focus = library_.focusedID();
    for (const auto& url : {shownFocus_, focus}) {
        if (const auto row = url ? rowOf(*url) : std::nullopt) {
            emit dataChanged(index(*row), index(*row), {PhotoFocusedRole});
        }
    }
    shownFocus_ = focus;
}

}  // namespace sorvela
