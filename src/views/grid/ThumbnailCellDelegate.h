#pragma once

#include <QStyledItemDelegate>

#include "views/grid/ThumbnailCell.h"

namespace sorvela {

class ThumbnailCellStore;
class UserDefaults;

// Paints the photos of a list model (see PhotoRoles) as thumbnail tiles filling their
// item rectangles, with the loading state of `store`, and gives the tiles' tooltips. The
// views that use it attach clicks themselves; `markToggleHit` tells them whether a click
// landed on a tile's mark toggle.
class ThumbnailCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Follows the "gridShowsInfo" setting of `defaults`.
    ThumbnailCellDelegate(ThumbnailCellStore& store, UserDefaults& defaults,
                          QObject* parent = nullptr);

    // The tile as `index` shows it in `rect`, hovered or not.
    ThumbnailCell cell(const QModelIndex& index, const QRectF& rect, bool isHovering) const;
    // True when `point` (in the same coordinates as `rect`) lies on the mark toggle, which
    // takes clicks whether or not it is drawn yet.
    bool markToggleHit(const QModelIndex& index, const QRectF& rect, QPointF point) const;
    // Whether large tiles show the badge and the information bar ("gridShowsInfo").
    bool showsInfoOverlay() const { return showsInfoOverlay_; }
    void setShowsInfoOverlay(bool shows);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void showsInfoOverlayChanged();

private:
    ThumbnailCellStore& store_;
    bool showsInfoOverlay_ = true;
};

}  // namespace sorvela
