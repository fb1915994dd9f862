#pragma once

#include <QString>

#include <optional>

#include "viewmodels/LibraryDesktop.h"

class QWidget;

namespace sorvela {

// The folder panel that picks where marked photos are copied: folders only, one at a
// time, with New Folder, and a box to sort the copies into date folders. Starts in
// `startFolder`, or in the user's Pictures folder when that is empty. Runs modally over
// `parent`; none when the user cancels.
std::optional<CopyDestinationChoice> runCopyDestinationPanel(QWidget* parent,
                                                             const QString& startFolder,
                                                             bool intoDateFolders);

}  // namespace sorvela
