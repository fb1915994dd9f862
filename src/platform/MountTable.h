#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvela {

// What the system tells about one mounted volume a user could browse. A property the
// system does not report is absent.
struct MountedVolume {
    QString path;
    std::optional<QString> name;  // the file system's label
    std::optional<bool> isRemovable;
    std::optional<bool> isEjectable;
    std::optional<bool> isBrowsable;
    std::optional<qint64> totalCapacity;
    std::optional<qint64> availableCapacity;
};

// One line of the kernel's mount table.
struct MountInfoEntry {
    quint64 id = 0;  // the mount's own number, as statx reports it for a file under it
    int major = 0;
    int minor = 0;
    QString root;  // the folder of the file system mounted here; "/" unless a bind mount
    QString mountPoint;
    QString fileSystemType;
    QString source;
    // The file system's own options, each unescaped ("lowerdir=/a:/b" for an overlay).
    QStringList options;
};

// Where a mount keeps the files it shows, when that is in other file systems rather than
// on a device of its own. Paths as the kernel gives them, absolute ones only.
struct MountBacking {
    // Folders whose contents show at the mount's root, under the same names below it: an
    // overlay's lower layers and its upper one.
    QStringList layers;
    // What the mount may read or write wherever under it: an overlay's work folder and
    // its layers only files' data is read from, the image file behind a loop device.
    QStringList stores;
};

// The mounted volumes, read from the kernel's mount table (/proc/self/mountinfo), with
// removability from sysfs and labels from /dev/disk/by-label. All three roots can be
// pointed elsewhere so tests can describe any machine.
//
// Left out, as the system's own hidden volumes: pseudo file systems (proc, sysfs,
// cgroup, ...), system mount points (/boot, /dev, /run, /snap, ...), bind mounts of
// folders or files and mount points covered by a later mount. The root file system is
// always listed.
class MountTable {
public:
    struct Sources {
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString sysfs = QStringLiteral("/sys");
        QString labels = QStringLiteral("/dev/disk/by-label");
    };

    MountTable() = default;
    explicit MountTable(Sources sources) : sources_(std::move(sources)) {}

    // Every mount the table lists, in its order; none when it cannot be read.
    std::optional<QList<MountInfoEntry>> entries() const;
    // In the mount table's order; none when the table cannot be read.
    std::optional<QList<MountedVolume>> mountedVolumes() const;

    // Where `entry` keeps its files: an overlay's layers from its options, the image file
    // of a loop device (of its partition, or of a device mapped over it) from sysfs. A
    // layer named relative to the folder it was mounted from cannot be placed from here
    // and is left out.
    MountBacking backingOf(const MountInfoEntry& entry) const;

    // Whether `folder` is missing in a place where drives are mounted (/media, /run/media,
    // /mnt) with no mounted volume on its way: its drive is not connected, and making the
    // folder would put it on the system disk under the drive's mount point. Answers the
    // mount point that is missing its drive, else none.
    std::optional<QString> disconnectedDriveFolder(const QString& folder) const;

    static QList<MountInfoEntry> parse(const QByteArray& text);
    // Whether a mount is one of the system's own rather than a volume to browse.
    static bool isHidden(const MountInfoEntry& entry);

private:
    Sources sources_;
};

}  // namespace sorvela
