#pragma once

#include <QAbstractItemView>
#include <QMarginsF>
#include <QPersistentModelIndex>

namespace sorvela {

class ThumbnailCellDelegate;
class ThumbnailCellStore;
class UserDefaults;

// A scrolling view of square photo tiles, laid out by arithmetic alone: rows of a fixed
// number of columns scrolling vertically (the grid), or one row scrolling sideways (the
// filmstrip). Only the tiles in view are painted, each through the thumbnail delegate, and
// only they are kept loading in the cell store: a tile that scrolls away stops loading.
//
// It never takes keyboard focus (the library content handles the keys) and keeps no
// selection; clicks are reported as signals for the owner to turn into model calls.
class TileView : public QAbstractItemView {
    Q_OBJECT

public:
    struct Geometry {
        Qt::Orientation scrolling = Qt::Vertical;
        int columnCount = 1;  // per row when scrolling vertically; ignored sideways
        qreal side = 1;
        qreal spacing = 8;
        QMarginsF padding;
        int pixelSize = 1;  // the side in device pixels, which picks the thumbnail size
        bool operator==(const Geometry&) const = default;
    };

    // `defaults` holds the tiles' "gridShowsInfo" setting.
    TileView(ThumbnailCellStore& store, UserDefaults& defaults, QWidget* parent = nullptr);

    const Geometry& tileGeometry() const { return geometry_; }
    void setTileGeometry(const Geometry& geometry);

    ThumbnailCellDelegate& cellDelegate() const { return *delegate_; }
    ThumbnailCellStore& cellStore() const { return store_; }

    // The rows whose tiles are in view, in order; and those at least half in view.
    QList<int> rowsInView() const;
    QList<int> rowsHalfInView() const;
    // Scrolls so that the tile of `row` is centred along the scrolling direction.
    void centreOn(int row);
    // The scroll position that centres the tile of `row`, within the scroll range.
    int centredOffset(int row);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    void tileClicked(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    void tileDoubleClicked(const QModelIndex& index);
    void markToggleClicked(const QModelIndex& index);
    void tileContextMenuRequested(const QModelIndex& index, const QPoint& globalPosition);
    // The tiles in view changed: a scroll, a resize, a new layout or new rows.
    void viewChanged();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void reset() override;

private:
    int rowCount() const;
    QRectF tileRect(int row) const;  // in content coordinates
    qreal contentLength() const;     // along the scrolling direction
    void updateScrollRange();
    qreal scrollOffset() const;
    QList<int> rowsWithin(qreal minimumShare) const;
    void keepStoreInStep();
    void setHoveredRow(int row);
    void contentChanged();
    void rowsRemoved(const QModelIndex& parent, int start, int end);

    ThumbnailCellStore& store_;
    ThumbnailCellDelegate* delegate_;
    Geometry geometry_;
    int hoveredRow_ = -1;
    QMetaObject::Connection rowsRemovedConnection_;
    QPersistentModelIndex pressed_;
    bool pressedOnToggle_ = false;
};

}  // namespace sorvela
