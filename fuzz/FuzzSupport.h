#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace sorvela::fuzz {

inline QByteArrayView bytes(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A file of this process's own in the temporary folder, rewritten for every input, for
// the readers that take a path.
inline QString scratchFile(const char* name) {
    return QDir::temp().filePath(QStringLiteral("sorvela-fuzz-%1-%2").arg(::getpid()).arg(name));
}

inline QString writeScratch(const char* name, QByteArrayView contents) {
    const QString path = scratchFile(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents.data(), contents.size()) != contents.size()) {
        std::abort();
    }
    return path;
}

// A property that must hold for every input; a failure is a finding.
inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace sorvela::fuzz
