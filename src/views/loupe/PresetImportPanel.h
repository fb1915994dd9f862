#pragma once

#include <QStringList>

#include <optional>

namespace sorvela {

// The open panel for importing develop presets: Lightroom preset files, several at once.
// Runs over the main window it is opened in (see `ModalPanels`); none when the user cancels.
std::optional<QStringList> runPresetImportPanel();

}  // namespace sorvela
