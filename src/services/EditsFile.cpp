#include "services/EditsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/AtomicFileWriter.h"
#include "platform/FileSystemError.h"

namespace sorvela {

EditsFile::EditsFile(QString path) : path_(std::move(path)) {}

EditsFile::Snapshot EditsFile::load() const {
    // What a write killed in an earlier run left beside the file.
    AtomicFileWriter::removeAbandonedTemporaries(QFileInfo(path_).absolutePath());
    Snapshot snapshot;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return snapshot;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString aside = path_ + QStringLiteral(".bad");
        QFile::remove(aside);
        QFile::copy(path_, aside);
        return snapshot;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The path text is the key; "\/" was unescaped by the parser already.
        const QString key = QDir::cleanPath(it.key());
        if (snapshot.contains(key)) {
            continue;  // the first of two equal paths wins
        }
        if (auto adjustments = LightAdjustments::fromJson(it.value())) {
            if (!adjustments->isEmpty()) {
                snapshot.insert(key, *adjustments);
            }
        }
    }
    return snapshot;
}

QByteArray EditsFile::encode(const Snapshot& snapshot) {
    // QJsonObject keeps its keys sorted, so the output is sorted at both levels.
    QJsonObject object;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        object.insert(it.key(), it.value().toJson());
    }
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Slashes are written escaped, as other writers of this file do; outside strings the
    // text holds none, so a plain replacement is exact.
    bytes.replace("/", "\\/");
    return bytes;
}

bool EditsFile::write(const Snapshot& snapshot, quint64 sequence) {
    std::lock_guard lock(writeMutex_);
    if (sequence <= lastWritten_) {
        return false;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    QDir().mkpath(folder);
    try {
        AtomicFileWriter::removeAbandonedTemporaries(folder);
        AtomicFileWriter::writeFile(path_, encode(snapshot));
    } catch (const FileSystemError&) {
        return false;
    }
    lastWritten_ = sequence;
    return true;
}

}  // namespace sorvela
