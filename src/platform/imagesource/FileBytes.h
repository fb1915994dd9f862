#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace sorvela {

class FileReader;

// The whole content of a file, read into memory.
//
// Deliberately read rather than mapped: photos are read straight from memory cards,
// and a mapped file whose card is pulled mid-decode kills the process with SIGBUS,
// while a failed read only fails this one decode.
class FileBytes {
public:
    // None when the file cannot be opened or read, is empty, or is larger than any
    // photo we decode (`ImageSource::maximumFileSize`).
    static std::shared_ptr<const FileBytes> read(const QString& path);
    static std::shared_ptr<const FileBytes> read(const FileReader& reader);

    const uchar* data() const { return reinterpret_cast<const uchar*>(bytes_.constData()); }
    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    QByteArray bytes_;
};

}  // namespace sorvela
