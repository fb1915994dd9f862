/*
 * Creates the Edit and Presets inspectors, places them in the loupe's inspector slots, and keeps
 * the Edit inspector on the focused item and on the loader's current image.
 */
#include "views/loupe/LoupeInspectorTabs.h"

#include "viewmodels/LibraryViewModel.h"
#include "views/inspectors/EditInspector.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeView.h"
#include "views/presets/PresetInspector.h"

namespace sorvela {

void installEditAndPresetTabs(LoupeView& loupe, LibraryViewModel& library, PresetStore& presets,
                              EditStore& edits) {
    using Tab = LibraryViewModel::InspectorTab;
    auto* edit = new EditInspector(library, presets, edits);
    LoupeView::fill(loupe.inspectorSlot(Tab::edit), edit);
    LoupeView::fill(loupe.inspectorSlot(Tab::presets), new PresetInspector(library, presets));

    // Refreshes both the item and the image. It is called once at the end so the Edit tab starts
    // on the current photo instead of waiting for the first signal.
    auto follow = [edit, &library, &loupe] {
        edit->setItem(library.focusedItem());
        edit->setImage(loupe.loader().image());
    };
    // Both connections use edit as their context, so they end when the inspector is destroyed.
    QObject::connect(&library, &LibraryViewModel::focusedItemChanged, edit, follow);
    QObject::connect(&loupe.loader(), &LoupeImageLoader::changed, edit,
                     [edit, &loupe] { edit->setImage(loupe.loader().image()); });
    follow();
}

}  // namespace sorvela
