#pragma once

namespace sorvela {

class EditStore;
class LibraryViewModel;
class LoupeView;
class PresetStore;

// Puts the Edit and Presets tabs into the loupe's inspector column and keeps the Edit tab
// on the focused photo and on the image the loupe shows (its histogram measures that).
void installEditAndPresetTabs(LoupeView& loupe, LibraryViewModel& library, PresetStore& presets,
                              EditStore& edits);

}  // namespace sorvela
