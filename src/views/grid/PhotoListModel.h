#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <optional>

#include "models/PhotoItem.h"

namespace sorvela {

class LibraryViewModel;
class ThumbnailCellStore;

// A list of photos for the tile views (the grid's visible photos, the filmstrip's window
// of them), with each photo's mark, focus and rating read from the library (see
// PhotoRoles). Changes of marks, focus and ratings repaint the rows; a list that slid along
// or grew or shrank at its ends inserts and removes rows there, and any other new list
// resets the model.
class PhotoListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit PhotoListModel(LibraryViewModel& library, QObject* parent = nullptr);

    const QList<PhotoItem>& items() const { return items_; }
    void setItems(const QList<PhotoItem>& items);
    // The row of the photo with this URL; none when it is not listed.
    std::optional<int> rowOf(const QString& url) const;

    // Where the accessibility texts find what the tiles have loaded (summary, unreadable);
    // the store must outlive the model.
    void setCellStore(ThumbnailCellStore* store) { store_ = store; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Where the current list and a new one share a run of photos: from `oldStart` in the
    // current list and `newStart` in the new one, for `length` photos, up to the end of
    // one of them.
    struct Overlap {
        qsizetype oldStart;
        qsizetype newStart;
        qsizetype length;
    };
    std::optional<Overlap> overlapWith(const QList<PhotoItem>& items) const;
    void indexRows();
    void changedForAllRows(int role);
    void focusChanged();

    LibraryViewModel& library_;
    QList<PhotoItem> items_;
    QHash<QString, int> rows_;
    std::optional<QString> shownFocus_;
    ThumbnailCellStore* store_ = nullptr;
};

}  // namespace sorvela
