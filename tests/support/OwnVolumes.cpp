/*
 * Separates this test program's card mounts from those of other test programs running at once, and
 * filters the volume list down to its own.
 */
#include "support/OwnVolumes.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "models/FileURL.h"
#include "services/VolumeService.h"

namespace sorvela::test {

QString ownCardLabel() {
    // The pid modulo 100000 keeps the label at most seven characters: pid 1234567 gives SV34567.
    return QStringLiteral("SV%1").arg(QCoreApplication::applicationPid() % 100000);
}

bool isOtherTestsMount(const QString& path, const QString& ownMount) {
    if (FileURL::isContained(path, ownMount)) {
        return false;
    }
    // Matches, say, /media/root/SV34567B/DCIM and captures SV34567, so the partition letter is
    // dropped before comparing with ownCardLabel.
    static const QRegularExpression udisksCard(QStringLiteral("^/media/root/(SV\\d+)[AB]?(/|$)"));
    if (const QRegularExpressionMatch card = udisksCard.match(path); card.hasMatch()) {
        return card.captured(1) != ownCardLabel();
    }
    return path.startsWith(QLatin1String("/media/sorvela-test-"));
}

QFuture<QList<VolumeInfo>> volumesOwnedBy(const QString& ownMount) {
    return VolumeService().mountedVolumes().then([ownMount](QList<VolumeInfo> volumes) {
        volumes.removeIf(
            [&](const VolumeInfo& volume) { return isOtherTestsMount(volume.url, ownMount); });
        return volumes;
    });
}

}  // namespace sorvela::test
