#include "platform/VolumeEjector.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/MountTable.h"
#include "platform/Texts.h"

namespace sorvela::VolumeEjector {

namespace {

const QString udisksService = QStringLiteral("org.freedesktop.UDisks2");
const QString blockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString filesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString driveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
// Unmounting waits until the card has taken every cached write, which can take a while.
constexpr int udisksTimeoutMs = 120'000;
constexpr std::chrono::milliseconds retryDelay(800);

QString deviceNumber(int major, int minor) {
    return QStringLiteral("%1:%2").arg(major).arg(minor);
}

QList<MountInfoEntry> mountTable() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return MountTable::parse(file.readAll());
}

QString readLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readLine(64)).trimmed();
}

QString sysfsDevice(const QString& number) {
    return QFileInfo(QStringLiteral("/sys/dev/block/") + number).canonicalFilePath();
}

// The device numbers of the whole disk that holds `number` and of all its partitions. A
// file system without a block device (a RAM disk) is a drive of its own.
QSet<QString> driveDevices(const QString& number) {
    QSet<QString> numbers{number};
    const QString device = sysfsDevice(number);
    if (device.isEmpty()) {
        return numbers;
    }
    const QString disk =
        QFileInfo::exists(device + QLatin1String("/partition")) ? QFileInfo(device).path() : device;
    numbers.insert(readLine(disk + QLatin1String("/dev")));
    const QFileInfoList children = QDir(disk).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        if (QFileInfo::exists(child.filePath() + QLatin1String("/partition"))) {
            numbers.insert(readLine(child.filePath() + QLatin1String("/dev")));
        }
    }
    numbers.remove(QString());
    return numbers;
}

// The mounts of a drive's file systems, latest first, so that a mount inside another
// goes before the one it sits in.
QList<MountInfoEntry> driveMounts(const QSet<QString>& devices) {
    QList<MountInfoEntry> mounts;
    for (const MountInfoEntry& entry : mountTable()) {
        if (devices.contains(deviceNumber(entry.major, entry.minor))) {
            mounts.prepend(entry);
        }
    }
    return mounts;
}

bool isMounted(const QString& number) {
    const QList<MountInfoEntry> table = mountTable();
    return std::any_of(table.begin(), table.end(), [&](const MountInfoEntry& entry) {
        return deviceNumber(entry.major, entry.minor) == number;
    });
}

std::optional<QString> unmountWithCommand(const QString& mountPoint) {
    QProcess umount;
    umount.start(QStringLiteral("umount"), {mountPoint});
    if (!umount.waitForStarted() || !umount.waitForFinished(udisksTimeoutMs)) {
        return umount.errorString();
    }
    if (umount.exitStatus() == QProcess::NormalExit && umount.exitCode() == 0) {
        return std::nullopt;
    }
    QString message = QString::fromLocal8Bit(umount.readAllStandardError()).trimmed();
    if (message.startsWith(QLatin1String("umount: "))) {
        message = message.mid(8);
    }
    return message.isEmpty() ? Texts::localized("The volume could not be unmounted.") : message;
}

// udisks2 names its objects after the kernel's device names, with every character but
// letters, digits and "_" written as "_" and two hex digits.
QString blockObject(const QString& number) {
    QString escaped;
    for (const char c : QFileInfo(sysfsDevice(number)).fileName().toLatin1()) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            escaped += QLatin1Char(c);
        } else {
            escaped += QStringLiteral("_%1").arg(int(static_cast<unsigned char>(c)), 2, 16,
                                                 QLatin1Char('0'));
        }
    }
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + escaped;
}

QDBusMessage callUDisks(const QString& object, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(udisksService, object, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::systemBus().call(message, QDBus::Block, udisksTimeoutMs);
}

std::optional<QVariant> udisksProperty(const QString& object, const QString& interface,
                                       const QString& name) {
    const QDBusMessage reply = callUDisks(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

bool udisksRuns() {
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    if (bus.interface()->isServiceRegistered(udisksService)) {
        return true;
    }
    const QDBusMessage names = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    return names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty() &&
           names.arguments().constFirst().toStringList().contains(udisksService);
}

// The drive udisks2 puts the device on; none when udisks2 does not know the device.
std::optional<QString> udisksDrive(const QString& number) {
    const std::optional<QVariant> drive =
        udisksProperty(blockObject(number), blockInterface, QStringLiteral("Drive"));
    if (!drive) {
        return std::nullopt;
    }
    return qvariant_cast<QDBusObjectPath>(*drive).path();
}

std::optional<QString> unmountThroughUDisks(const QString& number) {
    // A file system mounted at several points is unmounted once per point.
    for (int attempt = 0; attempt < 16 && isMounted(number); ++attempt) {
        const QDBusMessage reply = callUDisks(blockObject(number), filesystemInterface,
                                              QStringLiteral("Unmount"), {QVariantMap()});
        if (reply.type() == QDBusMessage::ErrorMessage) {
            return reply.errorMessage();
        }
    }
    return std::nullopt;
}

// Ejects the drive, or powers it off where it cannot be ejected (a USB stick). A drive
// that reports neither is still asked to eject: only udisks2 knows whether it can.
std::optional<QString> ejectThroughUDisks(const QString& drive) {
    const bool ejectable =
        udisksProperty(drive, driveInterface, QStringLiteral("Ejectable")).value_or(false).toBool();
    const bool canPowerOff = udisksProperty(drive, driveInterface, QStringLiteral("CanPowerOff"))
                                 .value_or(false)
                                 .toBool();
    QDBusMessage reply;
    if (ejectable || !canPowerOff) {
        reply = callUDisks(drive, driveInterface, QStringLiteral("Eject"), {QVariantMap()});
        if (reply.type() != QDBusMessage::ErrorMessage) {
            return std::nullopt;
        }
    }
    if (canPowerOff) {
        reply = callUDisks(drive, driveInterface, QStringLiteral("PowerOff"), {QVariantMap()});
        if (reply.type() != QDBusMessage::ErrorMessage) {
            return std::nullopt;
        }
    }
    return reply.errorMessage();
}

// The drive of a volume, fixed before the first attempt, so that a retry still covers
// every file system of it once the volume that was asked for has gone.
struct Drive {
    QSet<QString> devices;
    bool useUDisks = false;
    // udisks2's drive object, learnt from the first of the drive's file systems it knows;
    // empty (or "/") when it has none.
    QString udisksObject;
};

std::optional<QString> attempt(Drive& drive) {
    QSet<QString> done;
    for (const MountInfoEntry& mount : driveMounts(drive.devices)) {
        const QString number = deviceNumber(mount.major, mount.minor);
        if (done.contains(number)) {
            continue;
        }
        std::optional<QString> driveOfDevice;
        if (drive.useUDisks && (driveOfDevice = udisksDrive(number))) {
            done.insert(number);
            if (drive.udisksObject.isEmpty()) {
                drive.udisksObject = *driveOfDevice;
            }
            if (const std::optional<QString> failure = unmountThroughUDisks(number)) {
                return failure;
            }
        } else if (const std::optional<QString> failure = unmountWithCommand(mount.mountPoint)) {
            return failure;
        }
    }
    // A drive whose file systems are all off is only safe to pull once it was ejected.
    if (!drive.udisksObject.isEmpty() && drive.udisksObject != QLatin1String("/")) {
        return ejectThroughUDisks(drive.udisksObject);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> unmountAndEject(const QString& mountPoint) {
    const QString point = QDir::cleanPath(mountPoint);
    const QList<MountInfoEntry> table = mountTable();
    const auto volume =
        std::find_if(table.rbegin(), table.rend(),
                     [&](const MountInfoEntry& entry) { return entry.mountPoint == point; });
    if (volume == table.rend()) {
        return std::nullopt;
    }
    const QString number = deviceNumber(volume->major, volume->minor);
    Drive drive;
    drive.devices = driveDevices(number);
    drive.useUDisks = volume->major != 0 && udisksRuns();
    if (drive.useUDisks) {
        drive.udisksObject = udisksDrive(number).value_or(QString());
    }
    if (attempt(drive)) {
        // Often only briefly busy (a thumbnail being read, the file manager looking in).
        std::this_thread::sleep_for(retryDelay);
        return attempt(drive);
    }
    return std::nullopt;
}

}  // namespace sorvela::VolumeEjector
