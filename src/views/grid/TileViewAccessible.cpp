/*
 * Builds what assistive technology reads of a TileView. It has a list interface whose children are
 * per-row tile interfaces, created when first asked for and cached by row as registered IDs. Each
 * tile reads its name, description, focus and mark state from model roles at the time of each
 * query, and takes its rectangle from the view's visualRect mapped to the screen. The view's
 * dataChanged sends events that name tiles by row, and child() turns those rows into interfaces.
 */
#include "views/grid/TileViewAccessible.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <utility>

#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCell.h"
#include "views/grid/TileView.h"

namespace sorvela {

namespace {

// One tile: everything is read from its row of the model when asked.
class TileAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The QPointer reads as null once the view is destroyed, and the persistent index follows its
    // row through model changes and becomes invalid when that row is removed.
    TileAccessible(TileView* view, const QModelIndex& index) : view_(view), index_(index) {}

    int row() const { return index_.row(); }

    // Once either is gone, every query below returns an empty or invalid answer.
    bool isValid() const override { return view_ != nullptr && index_.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
            case QAccessible::Name:
                return index_.data(Qt::AccessibleTextRole).toString();
            // Value and Description return the same text, from the model's accessible description
            // role.
            case QAccessible::Value:
            case QAccessible::Description:
                return index_.data(Qt::AccessibleDescriptionRole).toString();
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect is in viewport coordinates, and accessibility expects screen coordinates.
        const QRect tile = view_->visualRect(index_);
        return QRect(view_->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        // A tile reads as selected while its row is the focused photo. It is offscreen while the
        // view is hidden or the tile lies outside the viewport.
        state.selected = index_.data(PhotoFocusedRole).toBool();
        if (!view_->isVisible() || !view_->viewport()->rect().intersects(view_->visualRect(index_))) {
            state.offscreen = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The action interface is the only extra interface a tile offers.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // "Mark for Copy", or "Unmark for Copy" on a marked photo.
    QStringList actionNames() const override {
        // A temporary cell with only its mark state set supplies the action name, so the wording
        // comes from ThumbnailCell.
        if (!isValid()) {
            return {};
        }
        ThumbnailCell cell;
        cell.isChecked = index_.data(PhotoCheckedRole).toBool();
        return {cell.markActionName()};
    }
    void doAction(const QString& name) override {
        // Only the name currently offered is accepted, so a name from before a mark change does
        // nothing.
        if (actionNames().contains(name)) {
            // The same request as a click on the tile's mark toggle.
            emit view_->markToggleClicked(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<TileView> view_;
    QPersistentModelIndex index_;
};

}  // namespace

// The view presents itself as a list, whose children are its rows.
TileViewAccessible::TileViewAccessible(TileView* view) : QAccessibleWidget(view, QAccessible::List) {}

TileViewAccessible::~TileViewAccessible() {
    // Each tile interface registered by child() is deleted with the list.
    for (const QAccessible::Id id : std::as_const(tiles_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

QAccessibleInterface* TileViewAccessible::factory(const QString& className, QObject* object) {
    // Any other class gets null, leaving it to other factories.
    if (className == QLatin1String(TileView::staticMetaObject.className())) {
        if (auto* view = qobject_cast<TileView*>(object)) {
            return new TileViewAccessible(view);
        }
    }
    return nullptr;
}

TileView* TileViewAccessible::view() const { return static_cast<TileView*>(widget()); }

int TileViewAccessible::childCount() const {
    const QAbstractItemModel* model = view()->model();
    // Every model row counts as a child, not only the tiles in view.
    return model != nullptr ? model->rowCount(view()->rootIndex()) : 0;
}

QAccessibleInterface* TileViewAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // A cached interface is reused only while it is valid and its persistent index still points at
    // the same row.
    if (const auto found = tiles_.constFind(index); found != tiles_.constEnd()) {
        auto* tile = static_cast<TileAccessible*>(QAccessible::accessibleInterface(*found));
        if (tile != nullptr && tile->isValid() && tile->row() == index) {
            return tile;
        }
        // After row 0 is removed, the interface cached under row 3 follows its photo to row 2. It
        // is deleted here, and a new one is made for whatever row 3 now holds.
        QAccessible::deleteAccessibleInterface(*found);
    }
    auto* tile = new TileAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
    // Registering hands the interface to QAccessible, which gives the ID kept in the cache.
    tiles_.insert(index, QAccessible::registerAccessibleInterface(tile));
    return tile;
}

int TileViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    for (auto each = tiles_.constBegin(); each != tiles_.constEnd(); ++each) {
        if (each.value() == id) {
            // The cache entry is confirmed through child(), so an interface that has moved to
            // another row reports -1 instead of a wrong index.
            return this->child(each.key()) == child ? each.key() : -1;
        }
    }
    return -1;
}

QAccessibleInterface* TileViewAccessible::childAt(int x, int y) const {
    // Maps the screen point into the viewport. indexAt only finds tiles in view, so a point
    // elsewhere has no child.
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

}  // namespace sorvela
