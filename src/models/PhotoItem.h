#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace sorvela {

// One media file found by a scan. Its URL (an absolute path) is its identity.
struct PhotoItem {
    QString url;
    qint64 fileSize = 0;
    std::optional<QDateTime> creationDate;

    const QString& id() const { return url; }

    bool operator==(const PhotoItem&) const = default;
};

inline size_t qHash(const PhotoItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.url, item.fileSize,
                      item.creationDate ? item.creationDate->toMSecsSinceEpoch() : -1);
}

}  // namespace sorvela
