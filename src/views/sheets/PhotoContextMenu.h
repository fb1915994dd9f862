#pragma once

#include <QPoint>

#include "models/PhotoItem.h"

class QMenu;
class QWidget;

namespace sorvela {

class EditStore;
class LibraryViewModel;
class PresetStore;

// The context menu of one photo, wherever the photo is shown (grid cell, filmstrip tile,
// loupe image): share, mark, rate, show in the file manager and delete. Sharing, showing
// and deleting act on the photo's action targets (all marked photos when it is one of
// several marked), marking and rating on the photo alone. The entries are made when the
// menu opens, from the marks of that moment.
namespace PhotoContextMenu {

void addTo(QMenu& menu, const PhotoItem& item, LibraryViewModel& library, PresetStore& presets,
           EditStore& edits);

// A new menu holding the entries, for a view that pops it up itself.
QMenu* make(const PhotoItem& item, LibraryViewModel& library, PresetStore& presets,
            EditStore& edits, QWidget* parent);

// Opens the menu at `globalPosition`; it deletes itself when it closes and is returned for
// tests.
QMenu* popup(const PhotoItem& item, QPoint globalPosition, LibraryViewModel& library,
             PresetStore& presets, EditStore& edits, QWidget* parent);

}  // namespace PhotoContextMenu
}  // namespace sorvela
