#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace sorvela::test {

// A drive that keeps less than it acknowledges, as a fake-capacity card or a failing drive
// does: a FUSE pass-through (fake_capacity_drive.py) that stores the first `capacity`
// bytes of file data written to it and zeros for every byte after, while every write and
// every sync reports success. A fresh descriptor reads what the drive kept.
//
// Needs root, /dev/fuse and Debian's python3-fusepy: check `isMounted()` and skip with
// `skipReason()` (SORVELA_REQUIRE_MOUNT). Mounted under /media/sorvela-test-…, which tests
// that read the machine's volume list leave out.
class FakeCapacityDrive {
public:
    // How reads of the drive behave.
    enum class Reads {
        // A fresh descriptor reads what the drive kept.
        fresh,
        // The kernel keeps a file's pages across opens, as it does for a file system on a
        // block device: what was written reads back from memory, and only a read past the
        // page cache (O_DIRECT, or after the pages are dropped) shows what the drive kept.
        // The last page of a file whose size is not a multiple of 4096 is read afresh.
        cached,
        // Every read reaches the drive, and each pass over a file after the first (a read
        // at its start begins one) gives other bytes, as a failing card or reader can.
        changing,
    };

    FakeCapacityDrive(const QStringList& folders, qint64 capacity, Reads reads = Reads::fresh);
    ~FakeCapacityDrive();
    FakeCapacityDrive(const FakeCapacityDrive&) = delete;
    FakeCapacityDrive& operator=(const FakeCapacityDrive&) = delete;

    bool isMounted() const { return ready_; }
    const QString& skipReason() const { return skipReason_; }
    // The mount point.
    const QString& path() const { return mountPoint_; }
    QString filePath(const QString& relative) const { return mountPoint_ + u'/' + relative; }

    // Unmounts the drive and mounts it again, keeping nothing more from now on, so that
    // what is read afterwards is what the drive kept. False when it cannot.
    bool remount();

private:
    bool mount(qint64 capacity);
    void unmount();
    bool fail(const QString& reason);

    std::unique_ptr<QTemporaryDir> parent_;
    QString backing_;
    QString mountPoint_;
    std::unique_ptr<QProcess> daemon_;
    Reads reads_ = Reads::fresh;
    bool ready_ = false;
    QString skipReason_;
};

}  // namespace sorvela::test
