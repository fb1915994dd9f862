/*
 * Connects a tile view's click, mark-toggle and context-menu signals to the library, as a child
 * object of that tile view.
 */
#include "views/grid/PhotoTileActions.h"

#include <QMenu>

#include "viewmodels/LibraryViewModel.h"
#include "views/grid/PhotoListModel.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/TileView.h"

namespace sorvela {

PhotoTileActions::PhotoTileActions(TileView& tiles, const PhotoListModel& model,
                                   LibraryViewModel& library)
    : QObject(&tiles) {
    connect(&tiles, &TileView::tileClicked, this,
            [&library](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
                const QString url = index.data(PhotoURLRole).toString();
                // With Shift held, the URL goes to markRange and the focus is not moved.
                if (modifiers & Qt::ShiftModifier) {
                    library.markRange(url);
                } else {
                    library.setFocusedID(url);
                }
            });
    connect(&tiles, &TileView::markToggleClicked, this, [&library](const QModelIndex& index) {
        library.toggleChecked(index.data(PhotoURLRole).toString());
    });
    connect(&tiles, &TileView::tileContextMenuRequested, this,
            [this, &tiles, &model](const QModelIndex& index, const QPoint& globalPosition) {
                // Nothing is shown when there is no factory, or when the row lies past the model's
                // items.
                if (!menuFactory_ || index.row() >= model.items().size()) {
                    return;
                }
                if (QMenu* menu = menuFactory_(model.items()[index.row()], &tiles)) {
                    // The menu deletes itself on close, so each right click builds a fresh menu
                    // and none piles up.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(globalPosition);
                }
            });
}

}  // namespace sorvela
