#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

#include "models/LightAdjustments.h"

namespace sorvela {

// The file that keeps every photo's light adjustments: one compact JSON object with sorted
// keys, a member per sidecar path.
//
// Writes are ordered: each snapshot carries a sequence number and a write never replaces
// the file with an older snapshot than the last one written, whichever thread gets there
// first. So the delayed background save and the save at quit can race safely.
class EditsFile {
public:
    using Snapshot = QHash<QString, LightAdjustments>;

    explicit EditsFile(QString path);

    const QString& path() const { return path_; }

    // Reads the file. Members that cannot be decoded are skipped, the rest kept. A file
    // that is not a JSON object at all is copied aside to "<name>.bad" first, so the next
    // save does not destroy what might still be rescued by hand. Removes the temporary
    // files that killed writes left beside it, as every write does.
    Snapshot load() const;

    // The bytes of a snapshot as written to the file.
    static QByteArray encode(const Snapshot& snapshot);

    // Writes `snapshot` atomically unless a newer one (higher `sequence`) has been written
    // already. Failures are silent: the in-memory state stays and the next change retries.
    // Returns whether this call wrote the file.
    bool write(const Snapshot& snapshot, quint64 sequence);

private:
    QString path_;
    std::mutex writeMutex_;
    quint64 lastWritten_ = 0;
};

}  // namespace sorvela
