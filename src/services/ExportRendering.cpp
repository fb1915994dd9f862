#include "services/ExportRendering.h"

#include "models/FileURL.h"

namespace sorvela::ExportRendering {

qint64 render(const CopyService::Plan& plan, std::optional<Rating> rating) {
    Q_UNUSED(rating);
    throw CopyService::ExportError::decodeFailed(FileURL::fileName(plan.source).toString());
}

}  // namespace sorvela::ExportRendering
