#pragma once

#include <QString>

namespace sorvela::test {

// A small tmpfs mounted for one test (root only; check `isMounted()` and skip otherwise).
// `prepare` writes the files a test starts with; `fillToTheBrim` then takes every byte
// that is left, so the next write anywhere on it fails with "No space left on device".
class FullVolume {
public:
    explicit FullVolume(QString mountPoint, const char* size = "1m");
    ~FullVolume();
    FullVolume(const FullVolume&) = delete;
    FullVolume& operator=(const FullVolume&) = delete;

    bool isMounted() const { return mounted_; }
    const QString& path() const { return path_; }
    QString filePath(const QString& relative) const { return path_ + u'/' + relative; }

    // Fills the volume; a hidden filler file takes what is left.
    void fillToTheBrim();
    // The entries of the volume's top folder, hidden ones included, filler left out.
    QStringList entries() const;

private:
    QString path_;
    bool mounted_ = false;
};

}  // namespace sorvela::test
