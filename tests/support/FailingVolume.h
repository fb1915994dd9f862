#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace sorvela::test {

// A volume whose device fails writes at write-back, as a dying drive or a full
// thin-provisioned disk does: an ext4 file system on a loop device over an image on a
// small RAM disk, with every free block of the file system punched out of the image and the
// RAM disk filled but for `room` bytes. Writes into the volume succeed in the page cache;
// writing back data past `room` fails at the device (ENOSPC), and fsync, fdatasync and
// syncfs report it the way the kernel reports any lost write.
//
// `folders` are made before the blocks are punched, and grown so that the names a test
// adds to them need no new blocks: only file data can fail, never a folder.
//
// Needs root, loop devices and mkfs.ext4: check `isMounted()` and skip with `skipReason()`.
// Mounted under /media/sorvela-test-…, which tests that read the machine's volume list
// leave out. Everything is taken down in reverse order, also when setting up fails.
//
// With `ShortWrites::acknowledged`, the device also keeps less than it acknowledges, as a
// fake-capacity card does: the write request that crosses the end of the room is answered
// as done though only its first part was stored, and that file reads back as zeros past
// that point once its cached pages are gone; later writes fail as above.
class FailingVolume {
public:
    enum class ShortWrites { refused, acknowledged };

    FailingVolume(const QStringList& folders, qint64 room, qint64 size = 64 << 20,
                  ShortWrites shortWrites = ShortWrites::refused);
    ~FailingVolume();
    FailingVolume(const FailingVolume&) = delete;
    FailingVolume& operator=(const FailingVolume&) = delete;

    // Whether the volume is ready; SORVELA_REQUIRE_MOUNT (TemporaryMount.h) skips otherwise.
    bool isMounted() const { return ready_; }
    const QString& skipReason() const { return skipReason_; }
    // The mount point.
    const QString& path() const { return mountPoint_; }
    QString filePath(const QString& relative) const { return mountPoint_ + u'/' + relative; }

    // From now on the device takes `room` more bytes of new data before its writes fail:
    // 0 runs it out of room at once, more gives room back. False when it cannot.
    bool leaveRoom(qint64 room);

    // Writes everything back, empties the page cache and mounts the volume again, so that
    // what is read afterwards is what the device holds. False when it cannot.
    bool remount();

    // Mounts, at `snapshotPath()`, a copy of what the device holds at this moment: what a
    // machine whose power is cut now finds once its journal is replayed. The volume itself
    // is left as it is. False when it cannot.
    bool mountSnapshot();
    const QString& snapshotPath() const { return snapshotPoint_; }

private:
    bool setUp(const QStringList& folders, qint64 room, qint64 size, ShortWrites shortWrites);
    bool fail(const QString& reason);
    bool volumeMounted() const;
    void tearDown();

    std::unique_ptr<QTemporaryDir> parent_;
    QString backingPoint_;
    QString mountPoint_;
    QString loopDevice_;
    QString snapshotPoint_;
    QString snapshotDevice_;
    bool backingMounted_ = false;
    bool ready_ = false;
    QString skipReason_;
};

}  // namespace sorvela::test
