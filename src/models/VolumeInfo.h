#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace sorvela {

// One mounted volume. A removable or ejectable volume is a card.
struct VolumeInfo {
    QString url;
    QString name;
    bool isRemovable = false;
    std::optional<qint64> totalCapacity;
    std::optional<qint64> availableCapacity;

    const QString& id() const { return url; }

    // The folder to scan when the volume is opened: its "DCIM" entry when there is
    // one, else the volume itself. Asks the file system each time.
    QString preferredSourceURL() const;

    bool operator==(const VolumeInfo&) const = default;
};

inline size_t qHash(const VolumeInfo& volume, size_t seed = 0) {
    return qHashMulti(seed, volume.url, volume.name, volume.isRemovable,
                      volume.totalCapacity.value_or(-1), volume.availableCapacity.value_or(-1));
}

}  // namespace sorvela
