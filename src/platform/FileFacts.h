#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace sorvela {

// What the file system tells about one entry, without following links.
struct FileFacts {
    enum class Type { regular, directory, symlink, other };

    Type type = Type::other;
    qint64 size = 0;
    // The birth time where the file system records one; otherwise the modification
    // time, which cameras set to the capture time.
    std::optional<QDateTime> creationDate;
    QDateTime modificationDate;

    // Reads the facts of `path`; none when it does not exist or cannot be read.
    static std::optional<FileFacts> read(const QString& path);
    // The same for a path already in the file system's encoding; saves a conversion
    // per file in directory walks.
    static std::optional<FileFacts> readNative(const char* path);
};

// Swappable in tests, where dates must be exact.
using FileFactsReader = std::function<std::optional<FileFacts>(const QString& path)>;

}  // namespace sorvela
