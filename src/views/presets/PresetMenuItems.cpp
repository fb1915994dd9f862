/*
 * Fills a menu from the store as it is at that moment and routes every choice through choose. Each
 * item is checkable and ticked when its id equals the store's selection, with "None" standing for
 * no selection. Each built-in category becomes a submenu, and choosing a preset there also opens
 * that category in the grid.
 */
#include "views/presets/PresetMenuItems.h"

#include <QAction>
#include <QMenu>

#include "platform/Texts.h"
#include "viewmodels/PresetStore.h"
#include "views/common/MenuContents.h"
#include "views/sheets/MenuText.h"

namespace sorvela::PresetMenuItems {

namespace {

// One tickable item. Choosing the ticked item again leaves the selection as it is: the
// only ways to clear it are "None" and "Clear".
void addItem(QMenu& menu, PresetStore& store, const QString& title,
             const std::optional<QString>& id) {
    QAction* action = menu.addAction(withoutMnemonics(title));
    action->setCheckable(true);
    action->setChecked(store.selectedID() == id);
    // A checkable action flips on trigger, so choosing the ticked item unticks it and reports
    // false, which is ignored. The store is captured by reference and has to outlive the menu.
    QObject::connect(action, &QAction::triggered, &menu, [&store, id](bool checked) {
        if (checked) {
            choose(store, id);
        }
    });
}

}  // namespace

void choose(PresetStore& store, const std::optional<QString>& id) {
    store.setSelectedID(id);
    // Only a preset the store places in a category opens one; "None" leaves the expansion as it
    // is.
    if (const auto category = store.category(id)) {
        QSet<QString> expanded = store.expandedCategories();
        expanded.insert(category->name);
        store.setExpandedCategories(expanded);
    }
}

void fill(QMenu& menu, PresetStore& store) {
    // Cleared first, so refilling the menu each time it opens does not stack a second copy of the
    // items.
    clearMenuContents(menu);
    addItem(menu, store, Texts::localized("None"), std::nullopt);

    if (!store.presets().isEmpty()) {
        menu.addSection(Texts::localized("Imported"));
        for (const DevelopPreset& preset : store.presets()) {
            addItem(menu, store, preset.title(), preset.id());
        }
    }

    menu.addSection(Texts::localized("Built-in"));
    for (const PresetStore::Category& category : store.builtInCategories()) {
        QMenu* submenu = menu.addMenu(withoutMnemonics(category.name));
        for (const DevelopPreset& preset : category.presets) {
            addItem(*submenu, store, preset.title(), preset.id());
        }
    }

    menu.addSeparator();
    QObject::connect(menu.addAction(Texts::localized("Import Presets…")), &QAction::triggered,
                     &menu, [&store] { store.chooseAndImport(); });
}

}  // namespace sorvela::PresetMenuItems
