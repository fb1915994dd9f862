#pragma once

#include <QString>

#include <optional>

#include "viewmodels/LibraryDesktop.h"

namespace sorvela {

// The folder panel that picks where marked photos are copied: folders only, one at a
// time, with New Folder, and a box to sort the copies into date folders. Starts in
// `startFolder`, or in the user's Pictures folder when that is empty; where that folder
// is missing, in the nearest one above it that exists, else in home. Runs modally over
// the main window it is opened in (see `ModalPanels`); none when the user cancels, or
// when the view it was opened from goes meanwhile.
std::optional<CopyDestinationChoice> runCopyDestinationPanel(const QString& startFolder,
                                                             bool intoDateFolders);

}  // namespace sorvela
