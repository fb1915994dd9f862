/*
 * Runs one 512-pixel JPEG export of a single photo through CopyService into a temporary folder,
 * planning first and then copying, and returns the first failure's reason, or says whether exactly
 * one file came out.
 */
#include "failingreads/ExportOutcome.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include "services/CopyService.h"

namespace sorvela::test {

QString exportOutcome(const QString& path) {
    const QTemporaryDir out;
    ExportSettings settings;
    settings.format = ExportSettings::Format::jpeg;
    settings.longEdge = 512;
    const PhotoItem item{path, QFileInfo(path).size(), std::nullopt};
    const CopyService service;
    const auto plans = service.planNow({item}, out.path(), std::nullopt, false,
                                       CopyService::Export{std::nullopt, settings});
    const CopyService::Report report = service.copy(plans, out.path(), {}, {}).result();
    if (!report.failures.isEmpty()) {
        return report.failures[0].reason;
    }
    // No failure yet no single export, for instance no file at all, reads as "nothing exported".
    return report.exported.size() == 1 ? QStringLiteral("exported")
                                       : QStringLiteral("nothing exported");
}

QString couldNotRead(const QString& path) {
    return QStringLiteral("Couldn't read %1.").arg(QFileInfo(path).fileName());
}

}  // namespace sorvela::test
