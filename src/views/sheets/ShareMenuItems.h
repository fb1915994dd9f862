#pragma once

#include <QList>

#include "models/PhotoItem.h"

class QMenu;

namespace sorvela {

class EditStore;
class LibraryViewModel;
class PresetStore;

// The share entries of a menu for some photos: the originals, JPEG copies for the share
// picker or a nearby device, the same with the current look, and optionally the export
// options for an export that is shared when done. The entries are made from the current
// marks, preset and edits each time they are added; menus add them when they open.
namespace ShareMenuItems {

void addTo(QMenu& menu, const QList<PhotoItem>& items, bool offersExport, LibraryViewModel& library,
           PresetStore& presets, EditStore& edits);

}  // namespace ShareMenuItems
}  // namespace sorvela
