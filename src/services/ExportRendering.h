#pragma once

#include <optional>

#include "services/CopyService.h"

namespace sorvela {

// Turns one export plan into an image file at the plan's destination.
namespace ExportRendering {

// Decodes the source at the export's long edge, applies the plan's look when it changes
// anything, and writes the file through a temporary name with the chosen metadata.
// Returns the size of the written file; throws on failure, leaving no temporary file.
qint64 render(const CopyService::Plan& plan, std::optional<Rating> rating);

}  // namespace ExportRendering
}  // namespace sorvela
