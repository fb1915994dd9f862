#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>

namespace sorvela {

namespace {

// File systems that never hold a user's files.
const QSet<QString>& pseudoFileSystems() {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QSet<QString>& types = *new QSet<QString>{
        "proc",         "sysfs",      "devtmpfs",      "devpts",      "cgroup",
        "cgroup2",      "securityfs", "debugfs",       "tracefs",     "configfs",
        "fusectl",      "mqueue",     "hugetlbfs",     "pstore",      "bpf",
        "autofs",       "binfmt_misc", "efivarfs",     "rpc_pipefs",  "nsfs",
        "selinuxfs",    "nfsd",       "rootfs",        "fuse.gvfsd-fuse", "fuse.portal",
        "fuse.lxcfs",   "fuse.snapfuse"};
    return types;
}

// Mount points that belong to the operating system itself.
const QSet<QString>& systemMountPoints() {
    static const QSet<QString>& points = *new QSet<QString>{
        "/bin",     "/boot",     "/dev",      "/efi",      "/etc",     "/home",
        "/lib",     "/lib32",    "/lib64",    "/libx32",   "/media",   "/mnt",
        "/opt",     "/proc",     "/root",     "/run",      "/sbin",    "/srv",
        "/sys",     "/tmp",      "/usr",      "/var",      "/var/tmp", "/var/log",
        "/var/cache", "/var/lib", "/var/spool", "/var/mail", "/var/crash"};
    return points;
}

bool isUnderSystemFolder(const QString& mountPoint) {
    if (mountPoint.startsWith(QLatin1String("/run/media/"))) {
        return false;
    }
    for (const char* prefix : {"/proc/", "/sys/", "/dev/", "/run/", "/boot/", "/efi/", "/snap/",
                               "/usr/", "/var/lib/", "/var/run/", "/var/snap/"}) {
        if (mountPoint.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

bool isUnderUserMediaFolder(const QString& mountPoint) {
    return mountPoint.startsWith(QLatin1String("/media/")) ||
           mountPoint.startsWith(QLatin1String("/run/media/"));
}

// File systems that live in memory only, with no device behind them: such a disk under a
// media folder stands in for a card. Network shares (NFS, SMB, sshfs) have no device
// either, but they are neither ejected nor erased like a card.
bool isRamDisk(const MountInfoEntry& entry) {
    return entry.fileSystemType == QLatin1String("tmpfs") ||
           entry.fileSystemType == QLatin1String("ramfs");
}

// The kernel writes space, tab, newline and backslash in mount table fields as octal
// escapes ("\040").
QString unescapeOctal(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field[i]);
    }
    return QFile::decodeName(bytes);
}

// udev writes unsafe characters of a label as "\xNN" in the link's name.
QString unescapeHex(const QString& name) {
    QByteArray bytes;
    const QByteArray raw = QFile::encodeName(name);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    return QString::fromUtf8(bytes);
}

// Labels by the kernel name of the device they point to ("sdb1" -> "EOS_DIGITAL").
QHash<QString, QString> labelsByDevice(const QString& labelsFolder) {
    QHash<QString, QString> labels;
    const QFileInfoList links =
        QDir(labelsFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (!link.isSymLink()) {
            continue;
        }
        labels.insert(QFileInfo(link.symLinkTarget()).fileName(), unescapeHex(link.fileName()));
    }
    return labels;
}

QString readLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readLine(64)).trimmed();
}

// Where a block device sits: its kernel name, and whether it or a device above it
// reports removable media or hangs off a USB or MMC bus (card readers, sticks, drives).
struct DeviceFacts {
    QString kernelName;
    bool isRemovable = false;
    bool isOnRemovableBus = false;
};

// The block device behind a mount as major and minor number; none for a file system
// without one (tmpfs, network shares). A FUSE or btrfs mount shows an anonymous device
// number in the table, but names its block device as the source.
std::optional<std::pair<int, int>> blockDevice(const MountInfoEntry& entry) {
    if (entry.major != 0) {
        return std::pair(entry.major, entry.minor);
    }
    struct stat info {};
    if (!entry.source.startsWith(QLatin1String("/dev/")) ||
        stat(QFile::encodeName(entry.source).constData(), &info) != 0 ||
        !S_ISBLK(info.st_mode)) {
        return std::nullopt;
    }
    return std::pair(int(major(info.st_rdev)), int(minor(info.st_rdev)));
}

// The folder in sysfs of the block device `major`:`minor`, as the kernel places it.
std::optional<QString> deviceFolder(const QString& sysfs, int major, int minor) {
    const QString root = QFileInfo(sysfs).canonicalFilePath();
    const QString device =
        QFileInfo(QStringLiteral("%1/dev/block/%2:%3").arg(sysfs).arg(major).arg(minor))
            .canonicalFilePath();
    if (root.isEmpty() || device.isEmpty() || !device.startsWith(root + u'/')) {
        return std::nullopt;
    }
    return device;
}

std::optional<DeviceFacts> deviceFacts(const QString& sysfs, int major, int minor) {
    const QString root = QFileInfo(sysfs).canonicalFilePath();
    const std::optional<QString> found = deviceFolder(sysfs, major, minor);
    if (!found) {
        return std::nullopt;
    }
    const QString& device = *found;
    DeviceFacts facts;
    facts.kernelName = QFileInfo(device).fileName();
    for (QString folder = device; folder.size() > root.size();
         folder = QFileInfo(folder).path()) {
        if (readLine(folder + QLatin1String("/removable")) == QLatin1String("1")) {
            facts.isRemovable = true;
        }
        const QFileInfo subsystem(folder + QLatin1String("/subsystem"));
        if (subsystem.isSymLink()) {
            const QString bus = QFileInfo(subsystem.symLinkTarget()).fileName();
            if (bus == QLatin1String("usb") || bus == QLatin1String("mmc")) {
                facts.isOnRemovableBus = true;
            }
        }
    }
    return facts;
}

std::optional<bool> browsable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (stat(native.constData(), &info) != 0) {
        return std::nullopt;
    }
    return S_ISDIR(info.st_mode) && access(native.constData(), R_OK | X_OK) == 0;
}

void readCapacities(MountedVolume& volume) {
    struct statvfs info {};
    if (statvfs(QFile::encodeName(volume.path).constData(), &info) != 0 || info.f_blocks == 0) {
        return;  // a file system that reports no size has no capacity to show
    }
    volume.totalCapacity = qint64(info.f_blocks) * qint64(info.f_frsize);
    volume.availableCapacity = qint64(info.f_bavail) * qint64(info.f_frsize);
}

// The folders an overlay's option names, with the overlay's own escaping undone: '\'
// keeps the character after it, a ':' or ',' in a name included. Lower layers are listed
// with ':' between them, and "::" before those only files' data is read from.
struct OverlayFolders {
    QStringList folders;
    QStringList dataOnly;
};
OverlayFolders overlayFolders(const QString& value, bool isList) {
    OverlayFolders result;
    QString folder;
    bool inDataOnly = false;
    for (qsizetype i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == u'\\' && i + 1 < value.size()) {
            folder += value[++i];
        } else if (i == value.size() || (isList && value[i] == u':')) {
            if (folder.isEmpty()) {
                inDataOnly = true;
            } else {
                (inDataOnly ? result.dataOnly : result.folders).append(folder);
            }
            folder.clear();
        } else {
            folder += value[i];
        }
    }
    return result;
}

// An overlay names its layers in its options as they were given when it was mounted.
MountBacking overlayBacking(const QStringList& options) {
    MountBacking backing;
    for (const QString& option : options) {
        const qsizetype equals = option.indexOf(u'=');
        const QString key = option.left(equals);
        const QString value = option.mid(equals + 1);
        if (equals < 0) {
            continue;
        }
        if (key == QLatin1String("lowerdir") || key == QLatin1String("upperdir")) {
            const OverlayFolders named = overlayFolders(value, key == QLatin1String("lowerdir"));
            backing.layers += named.folders;
            // Reached through the layers' own files, under names of their own.
            backing.stores += named.dataOnly;
        } else if (key == QLatin1String("workdir")) {
            backing.stores += overlayFolders(value, false).folders;
        } else if (key == QLatin1String("lowerdir+")) {
            // Given one at a time, these are taken as written.
            backing.layers.append(value);
        } else if (key == QLatin1String("datadir+")) {
            backing.stores.append(value);
        }
    }
    return backing;
}

// Adds the image files behind the block device whose sysfs folder is `device`: a loop
// device's own, or those of the devices it is made of (a partition's disk, the slaves of
// a mapped device such as an encrypted image).
void addImageFiles(const QString& device, QStringList& files, int levels) {
    if (levels == 0) {
        return;
    }
    QFile backingFile(device + QLatin1String("/loop/backing_file"));
    if (backingFile.open(QIODevice::ReadOnly)) {
        QByteArray path = backingFile.readAll();
        if (path.endsWith('\n')) {
            path.chop(1);
        }
        // An image removed while in use still holds what goes into it; where it was named
        // is what is left to judge it by.
        const QByteArray deleted = " (deleted)";
        if (path.endsWith(deleted)) {
            path.chop(deleted.size());
        }
        files.append(QFile::decodeName(path));
    }
    if (QFileInfo::exists(device + QLatin1String("/partition"))) {
        addImageFiles(QFileInfo(device).path(), files, levels - 1);
    }
    const QFileInfoList slaves = QDir(device + QLatin1String("/slaves"))
                                     .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo& slave : slaves) {
        addImageFiles(slave.canonicalFilePath(), files, levels - 1);
    }
}

}  // namespace

QList<MountInfoEntry> MountTable::parse(const QByteArray& text) {
    QList<MountInfoEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mount-point options [optional...] - type source ...
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size()) {
            continue;
        }
        const QList<QByteArray> device = fields[2].split(':');
        if (device.size() != 2) {
            continue;
        }
        MountInfoEntry entry;
        entry.id = fields[0].toULongLong();
        entry.major = device[0].toInt();
        entry.minor = device[1].toInt();
        entry.root = unescapeOctal(fields[3]);
        entry.mountPoint = unescapeOctal(fields[4]);
        entry.fileSystemType = unescapeOctal(fields[separator + 1]);
        entry.source = unescapeOctal(fields[separator + 2]);
        if (separator + 3 < fields.size()) {
            // A ',' inside an option's value is escaped like a space.
            for (const QByteArray& option : fields[separator + 3].split(',')) {
                entry.options.append(unescapeOctal(option));
            }
        }
        entries.append(entry);
    }
    return entries;
}

bool MountTable::isHidden(const MountInfoEntry& entry) {
    if (entry.mountPoint == QLatin1String("/")) {
        return false;
    }
    return pseudoFileSystems().contains(entry.fileSystemType) ||
           entry.root != QLatin1String("/") || systemMountPoints().contains(entry.mountPoint) ||
           isUnderSystemFolder(entry.mountPoint);
}

MountBacking MountTable::backingOf(const MountInfoEntry& entry) const {
    MountBacking backing;
    if (entry.fileSystemType == QLatin1String("overlay")) {
        backing = overlayBacking(entry.options);
    } else if (const auto number = blockDevice(entry)) {
        if (const auto device = deviceFolder(sources_.sysfs, number->first, number->second)) {
            // Deep enough for a partition of an encrypted volume on a loop device.
            addImageFiles(*device, backing.stores, 4);
        }
    }
    // A relative name was taken from the folder the mounting program worked in.
    const auto isRelative = [](const QString& path) { return !path.startsWith(u'/'); };
    backing.layers.removeIf(isRelative);
    backing.stores.removeIf(isRelative);
    return backing;
}

std::optional<QString> MountTable::disconnectedDriveFolder(const QString& folder) const {
    const QString path = QDir::cleanPath(folder);
    if (QFileInfo(path).isDir()) {
        return std::nullopt;
    }
    QString base;
    for (const char* mediaFolder : {"/run/media", "/media", "/mnt"}) {
        if (path.startsWith(QLatin1String(mediaFolder) + u'/')) {
            base = QLatin1String(mediaFolder);
            break;
        }
    }
    const auto table = base.isEmpty() ? std::nullopt : entries();
    if (!table) {
        return std::nullopt;
    }
    QSet<QString> mountPoints;
    for (const MountInfoEntry& entry : *table) {
        mountPoints.insert(entry.mountPoint);
    }
    // The deepest existing folder on the way is where the drive would be mounted.
    std::optional<QString> missing;
    for (QString step = path; step.size() >= base.size(); step = QFileInfo(step).path()) {
        if (mountPoints.contains(step)) {
            return std::nullopt;
        }
        if (!missing && QFileInfo(step).isDir()) {
            missing = step;
        }
    }
    return missing;
}

std::optional<QList<MountInfoEntry>> MountTable::entries() const {
    QFile file(sources_.mountInfo);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parse(file.readAll());
}

std::optional<QList<MountedVolume>> MountTable::mountedVolumes() const {
    const auto table = this->entries();
    if (!table) {
        return std::nullopt;
    }
    const QList<MountInfoEntry>& entries = *table;

    // A later mount on the same point covers the earlier one.
    QHash<QString, qsizetype> lastMountAt;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        lastMountAt.insert(entries[i].mountPoint, i);
    }
    const QHash<QString, QString> labels = labelsByDevice(sources_.labels);

    QList<MountedVolume> volumes;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MountInfoEntry& entry = entries[i];
        if (lastMountAt.value(entry.mountPoint) != i || isHidden(entry)) {
            continue;
        }
        MountedVolume volume;
        volume.path = entry.mountPoint;
        const std::optional<std::pair<int, int>> number = blockDevice(entry);
        const std::optional<DeviceFacts> device =
            number ? deviceFacts(sources_.sysfs, number->first, number->second) : std::nullopt;
        const QString kernelName =
            device ? device->kernelName : QFileInfo(entry.source).fileName();
        if (labels.contains(kernelName)) {
            volume.name = labels.value(kernelName);
        }
        // The start-up disk is never a card, even where it sits on an SD card.
        const bool isStartupDisk = entry.mountPoint == QLatin1String("/");
        if (device) {
            volume.isRemovable = device->isRemovable && !isStartupDisk;
        }
        // Desktops mount every partition they are asked to under /media, internal disks
        // included, so only the device itself tells a card; the folder decides only for a
        // RAM disk, which stands in for a card.
        volume.isEjectable =
            !isStartupDisk &&
            (number ? device && device->isOnRemovableBus
                    : isRamDisk(entry) && isUnderUserMediaFolder(entry.mountPoint));
        volume.isBrowsable = browsable(entry.mountPoint);
        readCapacities(volume);
        volumes.append(volume);
    }
    return volumes;
}

}  // namespace sorvela
