#pragma once

#include <QStringList>

#include <optional>

class QWidget;

namespace sorvela {

// The open panel for importing develop presets: Lightroom preset files, several at once.
// Returns none when the user cancels.
std::optional<QStringList> runPresetImportPanel(QWidget* parent = nullptr);

}  // namespace sorvela
