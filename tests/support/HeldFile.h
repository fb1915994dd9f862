#pragma once

#include <QByteArray>
#include <QString>

namespace sorvela::test {

// A file whose opening waits until the test lets go, as a read of a card that does not
// answer waits: the test holds a write lease on it, and every open of the file by anyone
// else, in this process or another, waits for the lease to be given up.
//
// The file holds `contents` from the start; an open that waited reads them once the test
// lets go. Needs a file system that grants leases and a test that owns the file (or root).
class HeldFile {
public:
    HeldFile(QString path, const QByteArray& contents);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const QString& path() const { return path_; }
    // Whether the file is held, or, after an error, why not.
    bool isHeld() const { return lease_ >= 0; }
    const QString& error() const { return error_; }

    // Whether something has opened, or is waiting to open, the file since it was held.
    bool hasOpener() const;
    // Waits for that, for a minute of this build's pace at most.
    bool awaitOpener() const;
    // Lets the waiting open, and every later one, go on.
    void letGo();

private:
    QString path_;
    QString error_;
    int lease_ = -1;
};

}  // namespace sorvela::test
