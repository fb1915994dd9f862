/*
 * Builds ThumbnailCell values from model roles and leaves drawing and loading state to the store.
 * paint, markToggleHit and helpEvent all build their tile through cell(), so clicks and tooltips
 * use the same geometry as the drawn tile. The info-overlay flag is read from the settings when
 * the delegate is made and kept in step through the settings' changed signal.
 */
#include "views/grid/ThumbnailCellDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

#include "platform/UserDefaults.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCellStore.h"

namespace sorvela {

namespace {

// Shared by the first read and by the change filter, so both follow the same setting.
const QString showsInfoKey = QStringLiteral("gridShowsInfo");

bool storedShowsInfo(const UserDefaults& defaults) {
    // When nothing is stored, the overlay is shown.
    return defaults.boolValue(showsInfoKey).value_or(true);
}

Rating ratingOf(const QModelIndex& index) {
    // A role value that is not a valid raw rating falls back to a default Rating.
    return Rating::fromRawValue(index.data(PhotoRatingRole).toInt()).value_or(Rating());
}

}  // namespace

ThumbnailCellDelegate::ThumbnailCellDelegate(ThumbnailCellStore& store, UserDefaults& defaults,
                                             QObject* parent)
    : QStyledItemDelegate(parent), store_(store), showsInfoOverlay_(storedShowsInfo(defaults)) {
    connect(&defaults, &UserDefaults::changed, this, [this, &defaults](const QString& key) {
        if (key == showsInfoKey) {
            setShowsInfoOverlay(storedShowsInfo(defaults));
        }
    });
}

void ThumbnailCellDelegate::setShowsInfoOverlay(bool shows) {
    // The signal fires only on a real change, so storing the same value again causes no relayout.
    if (shows != showsInfoOverlay_) {
        showsInfoOverlay_ = shows;
        emit showsInfoOverlayChanged();
    }
}

ThumbnailCell ThumbnailCellDelegate::cell(const QModelIndex& index, const QRectF& rect,
                                          bool isHovering) const {
    ThumbnailCell cell;
    cell.url = index.data(PhotoURLRole).toString();
    // The side comes from the rect's width alone; the views give each tile a square.
    cell.side = rect.width();
    cell.isChecked = index.data(PhotoCheckedRole).toBool();
    cell.isFocused = index.data(PhotoFocusedRole).toBool();
    cell.rating = ratingOf(index);
    cell.showsInfoOverlay = showsInfoOverlay_;
    cell.isHovering = isHovering;
    return cell;
}

bool ThumbnailCellDelegate::markToggleHit(const QModelIndex& index, const QRectF& rect,
                                          QPointF point) const {
    // Hover does not change the geometry, so false here is as good as true, and the toggle's hit
    // area exists even when the toggle is hidden.
    return cell(index, rect, false).geometry(rect.topLeft()).markToggle.contains(point);
}

void ThumbnailCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The store fills in the loading state and returns the finished tile, drawn at the target
    // device's pixel ratio.
    const ThumbnailCell tile = cell(index, option.rect, option.state & QStyle::State_MouseOver);
    painter->drawPixmap(option.rect.topLeft(),
                        store_.drawnTile(tile, painter->device()->devicePixelRatioF()));
}

QSize ThumbnailCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    // The views lay tiles out themselves; a tile fills whatever square it is given.
    return option.rect.size();
}

bool ThumbnailCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Events other than tooltips, and points off any item, go to the base class unchanged.
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    ThumbnailCell tile = cell(index, option.rect, true);
    const ThumbnailCell::Geometry geometry = tile.geometry(option.rect.topLeft());
    QString text;
    // The toggle is checked first, so over the toggle its tooltip wins even on an unreadable tile.
    if (geometry.markToggle.contains(event->pos())) {
        text = tile.markToggleToolTip();
    } else if (store_.state(tile.url, int(tile.side)).isUnreadable &&
               geometry.imageArea.contains(event->pos())) {
        text = tile.unreadableToolTip();
    }
    // Returning true after hiding means the base class shows no tooltip of its own over parts of
    // the tile that have none.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Plain text: the file name goes in as it is, never read as markup.
    QToolTip::showText(event->globalPos(),
                       QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>"),
                       view);
    return true;
}

}  // namespace sorvela
