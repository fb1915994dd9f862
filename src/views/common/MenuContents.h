#pragma once

class QMenu;

namespace sorvela {

// Empties a menu that is filled anew each time it opens. QMenu::clear() deletes the
// entries but keeps the submenus that addMenu() made as children of the menu, so a menu
// rebuilt on every opening would gather a set of hidden submenus (and whatever they
// stay connected to) each time. These go with the entries.
void clearMenuContents(QMenu& menu);

}  // namespace sorvela
