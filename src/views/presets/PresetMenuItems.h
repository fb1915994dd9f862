#pragma once

#include <QString>

#include <optional>

class QMenu;

namespace sorvela {

class PresetStore;

// The preset menu's content: "None", the imported presets, the built-in presets by
// category and "Import Presets…". Fill it each time the menu opens, so it always shows
// the store as it is now.
namespace PresetMenuItems {

void fill(QMenu& menu, PresetStore& store);

// What choosing an item does: selects `id` (none for "None") and opens the built-in
// category that holds it, so the preset grid shows the chosen preset.
void choose(PresetStore& store, const std::optional<QString>& id);

}  // namespace PresetMenuItems
}  // namespace sorvela
