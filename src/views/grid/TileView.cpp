/*
 * Lays out, paints and hit-tests square tiles for an item model using only arithmetic on a
 * Geometry. tileRect places each row in content coordinates, contentLength sets the scroll range,
 * and the scroll bar along the scrolling direction gives the offset that visualRect subtracts.
 * rowsWithin turns that offset into the rows whose tiles overlap the viewport, and that list
 * drives painting, hit-testing, hover repaints and the URL list handed to the cell store. A press
 * is remembered as a persistent index and reported as a signal only when the release lands on the
 * same tile. Model changes rerun the layout through contentChanged, and on a sideways strip, rows
 * added or taken at the front shift the scroll value so the same tiles stay in place.
 */
#include "views/grid/TileView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCellDelegate.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/TileViewAccessible.h"

namespace sorvela {

// The static local's comma expression installs the accessibility factory once per process, on the
// first construction of any TileView. The connections below repaint a single tile when its
// thumbnail changes and the whole viewport when the info overlay is switched.
TileView::TileView(ThumbnailCellStore& store, UserDefaults& defaults, QWidget* parent)
    : QAbstractItemView(parent),
      store_(store),
      delegate_(new ThumbnailCellDelegate(store, defaults, this)) {
    // Screen readers see the painted tiles as the view's children.
    static const bool accessible = (QAccessible::installFactory(&TileViewAccessible::factory), true);
    Q_UNUSED(accessible);
    setItemDelegate(delegate_);
    // Neither the view nor its viewport takes focus, so key presses are handled elsewhere and no
    // current index is moved by keys here.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setAutoScroll(false);
    // Tracking delivers mouseMoveEvent with no button held, which setHoveredRow needs for the
    // hover highlight.
    viewport()->setMouseTracking(true);
    connect(&store_, &ThumbnailCellStore::cellChanged, this, [this](const QString& url) {
        // Only rows in view are searched for the changed URL, and the search stops at the first
        // match, so a cell that changed off screen causes no repaint.
        for (int row : rowsInView()) {
            if (model()->index(row, 0).data(PhotoURLRole).toString() == url) {
                viewport()->update(visualRect(model()->index(row, 0)));
                return;
            }
        }
    });
    connect(delegate_, &ThumbnailCellDelegate::showsInfoOverlayChanged, viewport(),
            qOverload<>(&QWidget::update));
}

void TileView::setTileGeometry(const Geometry& geometry) {
    // An equal geometry returns early, so callers can set it freely without a relayout or a
    // viewChanged signal.
    if (geometry == geometry_) {
        return;
    }
    geometry_ = geometry;
    updateGeometries();
    viewport()->update();
}

int TileView::rowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QRectF TileView::tileRect(int row) const {
    const qreal step = geometry_.side + geometry_.spacing;
    if (geometry_.scrolling == Qt::Horizontal) {
        return {geometry_.padding.left() + row * step, geometry_.padding.top(), geometry_.side,
                geometry_.side};
    }
    // Clamping to 1 keeps a zero or negative column count from dividing by zero here and in the
    // row/column split below.
    const int columns = qMax(1, geometry_.columnCount);
    // Whole points left over after the columns are shared out on both sides.
    const qreal block = columns * geometry_.side + (columns - 1) * geometry_.spacing;
    const qreal room =
        viewport()->width() - geometry_.padding.left() - geometry_.padding.right() - block;
    // When the viewport is narrower than the block, room is negative and the tiles start at the
    // left padding instead of sliding off to the left.
    const qreal left = geometry_.padding.left() + qMax(0.0, std::floor(room / 2));
    return {left + (row % columns) * step, geometry_.padding.top() + (row / columns) * step,
            geometry_.side, geometry_.side};
}

// The number of lines is the row count rounded up to whole rows of columns. For example, 7 rows in
// 3 columns make 3 lines, which take 3 * 100 + 2 * 8 = 316 points with no spacing after the last
// line, plus the two paddings. With no rows, only the padding remains.
qreal TileView::contentLength() const {
    const int count = rowCount();
    const int lines =
        geometry_.scrolling == Qt::Horizontal
            ? count
            : (count + qMax(1, geometry_.columnCount) - 1) / qMax(1, geometry_.columnCount);
    const qreal tiles = lines * geometry_.side + qMax(0, lines - 1) * geometry_.spacing;
    return geometry_.scrolling == Qt::Horizontal
               ? geometry_.padding.left() + tiles + geometry_.padding.right()
               : geometry_.padding.top() + tiles + geometry_.padding.bottom();
}

qreal TileView::scrollOffset() const {
    return geometry_.scrolling == Qt::Horizontal ? horizontalScrollBar()->value()
                                                 : verticalScrollBar()->value();
}

// First narrows the rows to the lines the scroll offset can reach, then tests each tile's real
// overlap with the view. With offset 250, top padding 10, step 108 and height 300: start is 240,
// the lines run from 2 to floor(540 / 108) = 5, and with 3 columns rows 6 to 17 are tested. The
// share is measured only along the scrolling direction.
QList<int> TileView::rowsWithin(qreal minimumShare) const {
    QList<int> rows;
    const int count = rowCount();
    if (count == 0) {
        return rows;
    }
    const bool sideways = geometry_.scrolling == Qt::Horizontal;
    const qreal step = geometry_.side + geometry_.spacing;
    const qreal start =
        scrollOffset() - (sideways ? geometry_.padding.left() : geometry_.padding.top());
    const qreal length = sideways ? viewport()->width() : viewport()->height();
    const int perLine = sideways ? 1 : qMax(1, geometry_.columnCount);
    const int firstLine = qMax(0, int(std::floor(start / step)));
    const int lastLine = qMax(0, int(std::floor((start + length) / step)));
    const int first = qMin(count, firstLine * perLine);
    // The 64-bit product cannot overflow for a large line number, and the result is capped at the
    // row count.
    const int end = qMin<qint64>(count, qint64(lastLine + 1) * perLine);
    // The view rectangle is in content coordinates, which is the same space tileRect uses.
    const QRectF view(QPointF(horizontalOffset(), verticalOffset()), viewport()->size());
    for (int row = first; row < end; ++row) {
        const QRectF tile = tileRect(row);
        const QRectF shown = tile.intersected(view);
        // A tile that only touches an edge or sits in the spacing has an empty overlap, so it is
        // dropped even when minimumShare is 0.
        if (shown.isEmpty()) {
            continue;
        }
        const qreal share =
            sideways ? shown.width() / tile.width() : shown.height() / tile.height();
        if (share >= minimumShare) {
            rows << row;
        }
    }
    return rows;
}

QList<int> TileView::rowsInView() const {
    return rowsWithin(0);
}
QList<int> TileView::rowsHalfInView() const {
    return rowsWithin(0.5);
}

void TileView::centreOn(int row) {
    // Rows out of range are ignored, not clamped.
    if (row >= 0 && row < rowCount()) {
        scrollTo(model()->index(row, 0, rootIndex()), PositionAtCenter);
    }
}

// Computes the value without moving the bar. It refreshes the range first so that the maximum
// reflects the current rows and viewport size. For example, a tile centred at y 500 in a 300-high
// viewport gives 350, bounded to the bar's range.
int TileView::centredOffset(int row) {
    updateScrollRange();
    const bool sideways = geometry_.scrolling == Qt::Horizontal;
    const QRectF tile = tileRect(row);
    const qreal centre = sideways ? tile.center().x() : tile.center().y();
    const qreal length = sideways ? viewport()->width() : viewport()->height();
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    return qBound(0, int(std::round(centre - length / 2)), bar->maximum());
}

QRect TileView::visualRect(const QModelIndex& index) const {
    // Rows beyond the model get an empty rectangle. Otherwise the content rectangle is shifted
    // into viewport coordinates and rounded to whole pixels.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return tileRect(index.row()).translated(-horizontalOffset(), -verticalOffset()).toRect();
}

void TileView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    // The range may lag behind rows or a size that changed a moment ago (the item view
    // lays out late); a target beyond a stale range would be cut short.
    updateScrollRange();
    const bool sideways = geometry_.scrolling == Qt::Horizontal;
    const QRectF tile = tileRect(index.row());
    const qreal near = sideways ? tile.left() : tile.top();
    const qreal far = sideways ? tile.right() : tile.bottom();
    const qreal length = sideways ? viewport()->width() : viewport()->height();
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    const qreal offset = bar->value();
    // Every hint computes a target, and setValue then keeps it within the bar's range.
    qreal target = offset;
    switch (hint) {
        case PositionAtCenter:
            target = (near + far) / 2 - length / 2;
            break;
        case PositionAtTop:
            target = near;
            break;
        case PositionAtBottom:
            target = far - length;
            break;
        case EnsureVisible:
            // The start edge is checked first, so a tile longer than the viewport is aligned by
            // its start. With offset 0, length 300 and a tile spanning 334 to 434, the target is
            // 434 - 300 = 134. A tile already fully visible leaves the offset unchanged.
            if (near < offset) {
                target = near;
            } else if (far > offset + length) {
                target = far - length;
            }
            break;
    }
    bar->setValue(int(std::round(target)));
}

QModelIndex TileView::indexAt(const QPoint& point) const {
    // Converts the viewport point into content coordinates. Only tiles in view are tested, so a
    // point in the spacing or padding yields an invalid index.
    const QPointF content = QPointF(point) + QPointF(horizontalOffset(), verticalOffset());
    for (int row : rowsInView()) {
        if (tileRect(row).contains(content)) {
            return model()->index(row, 0, rootIndex());
        }
    }
    return {};
}

QModelIndex TileView::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    // Returning the current index means cursor actions never move it.
    return currentIndex();
}

int TileView::horizontalOffset() const {
    // The offset across the scrolling direction is always 0, matching updateScrollRange, which
    // pins the other bar to a 0..0 range.
    return geometry_.scrolling == Qt::Horizontal ? horizontalScrollBar()->value() : 0;
}

int TileView::verticalOffset() const {
    return geometry_.scrolling == Qt::Vertical ? verticalScrollBar()->value() : 0;
}

bool TileView::isIndexHidden(const QModelIndex&) const {
    return false;
}

void TileView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion TileView::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

void TileView::updateGeometries() {
    // The range is set first so that the base class and viewChanged listeners see the new scroll
    // limits.
    updateScrollRange();
    QAbstractItemView::updateGeometries();
    emit viewChanged();
}

void TileView::updateScrollRange() {
    const bool sideways = geometry_.scrolling == Qt::Horizontal;
    const int length = sideways ? viewport()->width() : viewport()->height();
    QScrollBar* bar = sideways ? horizontalScrollBar() : verticalScrollBar();
    QScrollBar* other = sideways ? verticalScrollBar() : horizontalScrollBar();
    // The maximum is the content length rounded up, minus the viewport length, never below 0.
    // Content shorter than the viewport therefore cannot scroll.
    bar->setRange(0, qMax(0, int(std::ceil(contentLength())) - length));
    bar->setPageStep(length);
    // One arrow step is a third of a tile step: side 100 plus spacing 8 gives 36.
    bar->setSingleStep(qMax(1, int(geometry_.side + geometry_.spacing) / 3));
    other->setRange(0, 0);
}

void TileView::scrollContentsBy(int dx, int dy) {
    // Called when the scroll value changes. The base class moves the viewport contents, and the
    // signal tells listeners that a different set of tiles is in view.
    QAbstractItemView::scrollContentsBy(dx, dy);
    emit viewChanged();
}

void TileView::paintEvent(QPaintEvent* event) {
    // The store learns the visible URLs before the delegate paints them.
    keepStoreInStep();
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row : rowsInView()) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        if (!option.rect.intersects(event->rect())) {
            continue;
        }
        // The option is reused across tiles, so the hover flag must be set or cleared for each
        // row.
        option.state.setFlag(QStyle::State_MouseOver, row == hoveredRow_);
        delegate_->paint(&painter, option, index);
    }
}

void TileView::keepStoreInStep() {
    QStringList urls;
    for (int row : rowsInView()) {
        urls << model()->index(row, 0, rootIndex()).data(PhotoURLRole).toString();
    }
    // Runs on every paint and sends the URLs in row order, together with the device pixel size
    // that chooses the thumbnail size.
    store_.setOnScreen(urls, geometry_.pixelSize);
}

void TileView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    emit viewChanged();
}

void TileView::mousePressEvent(QMouseEvent* event) {
    // Any press clears the earlier one first, so a right press or a press between tiles cancels a
    // pending click.
    pressed_ = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    pressed_ = index;
    // Records whether the press began on the mark toggle, which decides what the release reports.
    pressedOnToggle_ = delegate_->markToggleHit(index, visualRect(index), event->position());
}

void TileView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setHoveredRow(index.isValid() ? index.row() : -1);
}

void TileView::mouseReleaseEvent(QMouseEvent* event) {
    // The press is copied and cleared before any check, so every release ends it, whatever happens
    // next.
    const QPersistentModelIndex pressed = pressed_;
    pressed_ = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton || !pressed.isValid() ||
        indexAt(event->position().toPoint()) != pressed) {
        return;
    }
    // A press on the toggle reports only a toggle, and only if the release is also on the toggle.
    // Released elsewhere on the tile, it reports nothing at all.
    if (pressedOnToggle_) {
        if (delegate_->markToggleHit(pressed, visualRect(pressed), event->position())) {
            emit markToggleClicked(pressed);
        }
        return;
    }
    // Reached only for a left press and release on the same tile, away from the toggle.
    emit tileClicked(pressed, event->modifiers());
}

void TileView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler is not called, so no press is recorded here unless the toggle branch below
    // records one.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    // The press recorded here is what lets the release that follows the double-click report a
    // second markToggleClicked.
    if (delegate_->markToggleHit(index, visualRect(index), event->position())) {
        // A quick second click on the toggle is a second toggle, as on any button.
        mousePressEvent(event);
        return;
    }
    // The press and release before the double-click already sent tileClicked. The release after it
    // finds no press and reports nothing.
    emit tileDoubleClicked(index);
}

void TileView::wheelEvent(QWheelEvent* event) {
    if (geometry_.scrolling == Qt::Vertical) {
        QAbstractItemView::wheelEvent(event);
        return;
    }
    // A strip scrolls sideways with the wheel as well as with a sideways swipe.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Each delta takes its larger axis, so both a vertical wheel and a sideways swipe move the
    // strip.
    const int along = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    const int pixelsAlong = qAbs(pixels.x()) > qAbs(pixels.y()) ? pixels.x() : pixels.y();
    QScrollBar* bar = horizontalScrollBar();
    // Pixel deltas are used when present. Otherwise one notch of 120 angle units moves three
    // single steps: -120 with singleStep 36 gives -108.
    const int step = pixelsAlong != 0 ? pixelsAlong : along * bar->singleStep() * 3 / 120;
    // Subtracting means a negative delta, a wheel turned down, increases the value and scrolls the
    // strip toward later tiles.
    bar->setValue(bar->value() - step);
    event->accept();
}

void TileView::leaveEvent(QEvent* event) {
    setHoveredRow(-1);
    QAbstractItemView::leaveEvent(event);
}

void TileView::hideEvent(QHideEvent* event) {
    // Hidden tiles are off screen: their loads stop until the view shows again.
    store_.setOnScreen({}, geometry_.pixelSize);
    QAbstractItemView::hideEvent(event);
}

void TileView::contextMenuEvent(QContextMenuEvent* event) {
    // Outside any tile, no signal is sent.
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid()) {
        emit tileContextMenuRequested(index, event->globalPos());
    }
}

void TileView::setHoveredRow(int row) {
    // Setting the same row does nothing. Otherwise both the old and the new tile are repainted,
    // and -1 or an out-of-range row is skipped.
    if (row == hoveredRow_) {
        return;
    }
    const int previous = hoveredRow_;
    hoveredRow_ = row;
    for (int changed : {previous, row}) {
        if (changed >= 0 && changed < rowCount()) {
            viewport()->update(visualRect(model()->index(changed, 0, rootIndex())));
        }
    }
}

void TileView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
    // The accessibility events below are built only while an assistive client is active.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!QAccessible::isActive()) {
        return;
    }
    // Assistive technology hears which tile is now the focused, selected one, and which
    // tiles on screen read differently (a mark or a rating changes every row at once).
    if (roles.contains(PhotoFocusedRole)) {
        // Each changed row gets a selected-state event, addressed by its row as the child index
        // that TileViewAccessible::child resolves.
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(this, selected);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
    }
    // An empty roles list means that every role may have changed. Only rows that are both in view
    // and inside the changed range get a DescriptionChanged event.
    if (roles.isEmpty() || roles.contains(PhotoCheckedRole) || roles.contains(PhotoRatingRole)) {
        for (int row : rowsInView()) {
            if (row >= topLeft.row() && row <= bottomRight.row()) {
                QAccessibleEvent event(this, QAccessible::DescriptionChanged);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}

void TileView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // The layout is updated first so that the scroll range already includes the new rows.
    // Otherwise the shift below would be cut short at the old maximum.
    contentChanged();
    // Rows put in front of a strip push its tiles along: keep the same photos in view.
    const int inserted = end - start + 1;
    // The strip must have held rows before this insertion. Inserting 2 rows at the front with step
    // 108 moves the value 216 further along.
    if (geometry_.scrolling == Qt::Horizontal && start == 0 && rowCount() > inserted) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() +
                      int(std::round(inserted * (geometry_.side + geometry_.spacing))));
    }
}

void TileView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Row numbers shift on removal, so the hover is forgotten. Any pending press is also dropped,
    // so its release reports nothing.
    hoveredRow_ = -1;
    pressed_ = QPersistentModelIndex();
}

void TileView::setModel(QAbstractItemModel* model) {
    // Drops the previous model's rowsRemoved connection, so only the current model calls
    // rowsRemoved below.
    disconnect(rowsRemovedConnection_);
    QAbstractItemView::setModel(model);
    if (model != nullptr) {
        rowsRemovedConnection_ =
            connect(model, &QAbstractItemModel::rowsRemoved, this, &TileView::rowsRemoved);
    }
}

void TileView::rowsRemoved(const QModelIndex& parent, int start, int end) {
    // Only removals of top-level rows change the layout.
    if (parent.isValid()) {
        return;
    }
    // The layout is updated first so that the range has shrunk. setValue then keeps the shifted
    // value at or above 0.
    contentChanged();
    // Rows taken from the front of a strip pull its tiles back: keep the same photos in view.
    const int removed = end - start + 1;
    // When the strip has been emptied, the value is left for the new, empty range.
    if (geometry_.scrolling == Qt::Horizontal && start == 0 && rowCount() > 0) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() -
                      int(std::round(removed * (geometry_.side + geometry_.spacing))));
    }
}

void TileView::reset() {
    QAbstractItemView::reset();
    // Row numbers from before the reset mean nothing afterwards, so the hover is forgotten.
    hoveredRow_ = -1;
    contentChanged();
}

void TileView::contentChanged() {
    updateGeometries();
    viewport()->update();
}

}  // namespace sorvela
