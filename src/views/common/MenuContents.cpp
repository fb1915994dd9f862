#include "views/common/MenuContents.h"

#include <QAction>
#include <QList>
#include <QMenu>

namespace sorvela {

void clearMenuContents(QMenu& menu) {
    // Only the submenus this menu made: one that someone else owns and lent to it stays.
    QList<QMenu*> submenus;
    for (QAction* entry : menu.actions()) {
        if (auto* submenu = entry->menu<QMenu*>();
            submenu != nullptr && submenu->parent() == &menu) {
            submenus.append(submenu);
        }
    }
    menu.clear();
    qDeleteAll(submenus);
}

}  // namespace sorvela
