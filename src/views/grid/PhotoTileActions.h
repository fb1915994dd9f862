#pragma once

#include <QObject>

#include <functional>

#include "models/PhotoItem.h"

class QMenu;
class QWidget;

namespace sorvela {

class LibraryViewModel;
class PhotoListModel;
class TileView;

// What the pointer does to photo tiles, the same in the grid and the filmstrip: a click
// focuses the photo, a Shift-click marks every visible photo from the focus to it, the
// mark toggle marks or unmarks it, and a right click opens the photo's context menu.
class PhotoTileActions : public QObject {
    Q_OBJECT

public:
    // Builds the context menu of a photo for a parent widget; none shows no menu.
    using MenuFactory = std::function<QMenu*(const PhotoItem&, QWidget*)>;

    PhotoTileActions(TileView& tiles, const PhotoListModel& model, LibraryViewModel& library);

    void setContextMenuFactory(MenuFactory factory) { menuFactory_ = std::move(factory); }

private:
    MenuFactory menuFactory_;
};

}  // namespace sorvela
