#include "support/UDisksCards.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

const QString udisks = QStringLiteral("org.freedesktop.UDisks2");
const QString udevRule = QStringLiteral("/run/udev/rules.d/99-sorvela-test-cards.rules");
// udevd's control socket: start() decides from its presence and a ping whether a udevd already
// runs.
const QString udevControl = QStringLiteral("/run/udev/control");
const QString udevd = QStringLiteral("/lib/systemd/systemd-udevd");
const QString udisksd = QStringLiteral("/usr/libexec/udisks2/udisksd");

// exitCode stays -1 when the program did not start, ran past its timeout or crashed, so every
// comparison with zero treats those as failures.
struct Result {
    int exitCode = -1;
    QByteArray output;
};

Result run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {};
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Closed even without input, so a program reading stdin sees end of file instead of waiting.
    process.closeWriteChannel();
    // Waits up to two minutes; a hang or crash kills the process and answers the default Result.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAll()};
}

// Adds a non-fatal gtest failure with the command line and its merged output, so callers only need
// to return on false.
bool succeeds(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    const Result result = run(program, arguments, input);
    if (result.exitCode != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << ": " << result.output.toStdString();
    }
    return result.exitCode == 0;
}

// Sleeps in 50 ms steps without processing Qt events. The condition is checked before the
// deadline, so a condition already true succeeds even with a zero timeout.
bool poll(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// The two daemons are checked at their fixed paths. The tools are searched only in the listed
// system folders. Answers the first one absent, or an empty string when all are present.
QString missingProgram() {
    for (const QString& program : {udevd, udisksd}) {
        if (!QFileInfo(program).isExecutable()) {
            return program;
        }
    }
    for (const char* program :
         {"dbus-daemon", "udevadm", "losetup", "partx", "sfdisk", "mkfs.ext4", "debugfs"}) {
        if (QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                .isEmpty()) {
            return program;
        }
    }
    return {};
}

// A system-type bus listening on the socket path put in for %1. Its default policy lets every user
// own any name and send and receive every message type. The included system.d folders add the
// installed services' own policies.
const char* busConfiguration = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
  <policy context="default">
    <allow user="*"/> <allow own="*"/>
    <allow send_type="method_call"/> <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/> <allow receive_type="method_return"/>
    <allow receive_type="error"/> <allow receive_type="signal"/>
  </policy>
</busconfig>
)";

// Loop devices backed by this harness's images are SD cards in a reader: a drive udisks2
// can eject (a serial gives it a drive object), and udev never rereads their partition
// table behind the harness's back (the kernel may lack the parsers; partx adds them).
const char* cardRule =
    R"(SUBSYSTEM=="block", KERNEL=="loop[0-9]*", ENV{DEVTYPE}=="disk", )"
    R"(ATTR{loop/backing_file}=="%1/card*.img", )"
    R"(ENV{ID_SERIAL}="SORVELA_TEST_%k", ENV{ID_SERIAL_SHORT}="%k", ENV{ID_VENDOR}="Sorvela", )"
    R"(ENV{ID_MODEL}="TestCard", ENV{ID_DRIVE_FLASH_SD}="1", ENV{ID_DRIVE_MEDIA_FLASH_SD}="1", )"
    R"(OPTIONS+="nowatch")"
    "\n";

// Written to bin/eject, which udisksd's PATH searches first. It appends its arguments to the log
// given for %1. For a loop device it deletes the partitions, detaches the device and sends udev a
// remove event, so udisks2 sees the drive go. Any other argument exits 1.
const char* ejectStandIn = R"(#!/bin/sh
echo "$*" >> "%1"
case "$1" in
  /dev/loop*) /usr/bin/partx --delete "$1" 2>/dev/null
              /usr/sbin/losetup -d "$1" || exit 1
              /usr/bin/udevadm trigger --action=remove "/sys/class/block/${1#/dev/}" ;;
  *) exit 1 ;;
esac
)";

// A loop device with no image attached, or one of its partitions ("loop0", "loop0p2").
bool isDetachedLoopDevice(const QString& kernelName) {
    // Group 1 is the whole loop device and group 2 an optional partition suffix: for "loop3p1",
    // the backing_file of loop3 is checked.
    static const QRegularExpression loopDevice(QStringLiteral("^(loop\\d+)(p\\d+)?$"));
    const QRegularExpressionMatch match = loopDevice.match(kernelName);
    return match.hasMatch() &&
           (!QFileInfo::exists("/sys/class/block/" + kernelName) ||
            !QFileInfo::exists("/sys/class/block/" + match.captured(1) + "/loop/backing_file"));
}

// Cards that did not end cleanly, in this harness or an earlier one (a crashed test, a
// file system still busy when its card was taken out), leave partitions on loop devices
// that no longer hold an image, and udev links to them that no running udevd knows of.
// The next card on that loop device would inherit both: udisks2 would see a partition
// table, not a file system, and the old label would still point at the device.
void removeEarlierCards() {
    const QFileInfoList devices =
        QDir(QStringLiteral("/sys/class/block")).entryInfoList({"loop*"}, QDir::Dirs);
    for (const QFileInfo& device : devices) {
        const QString name = device.fileName();
        // Only detached devices that still have partition subfolders in sysfs are cleaned.
        if (isDetachedLoopDevice(name) &&
            !QDir(device.absoluteFilePath()).entryList({name + "p*"}, QDir::Dirs).isEmpty()) {
            // partx reports a failure on a detached device even when it removed them all.
            run("partx", {"--delete", "/dev/" + name});
        }
    }
    const QFileInfoList linkFolders =
        QDir(QStringLiteral("/dev/disk")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Each folder under /dev/disk, such as by-label, is scanned for links that point at a detached
    // loop device or one of its partitions.
    for (const QFileInfo& folder : linkFolders) {
        const QFileInfoList links = QDir(folder.filePath()).entryInfoList(QDir::System);
        for (const QFileInfo& link : links) {
            if (link.isSymLink() &&
                isDetachedLoopDevice(QFileInfo(link.symLinkTarget()).fileName())) {
                QFile::remove(link.filePath());
            }
        }
    }
}

}  // namespace

// Each failed check sets skipReason_ and returns before work_ exists, so the destructor skips all
// card and daemon cleanup.
UDisksCards::UDisksCards() {
    if (!isRoot()) {
        skipReason_ = QStringLiteral("the udisks2 cards need root");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control"))) {
        skipReason_ = QStringLiteral("the udisks2 cards need loop devices (/dev/loop-control)");
        return;
    }
    if (const QString missing = missingProgram(); !missing.isEmpty()) {
        skipReason_ = QStringLiteral("the udisks2 cards need %1 (scripts/setup installs it)")
                          .arg(missing);
        return;
    }
    // udev rules and udevd are the machine's own: one harness at a time.
    lockFile_ = ::open("/run/sorvela-udisks-cards.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // LOCK_EX without LOCK_NB waits until another harness closes its descriptor in its destructor;
    // the lock is never skipped.
    if (lockFile_ < 0 || ::flock(lockFile_, LOCK_EX) != 0) {
        skipReason_ = QStringLiteral("the udisks2 cards' lock file cannot be taken");
        return;
    }
    if (!start()) {
        skipReason_ = QStringLiteral("udisks2 did not start; see %1").arg(work_->path());
        // The work folder is kept so the daemon logs named in the skip reason remain.
        work_->setAutoRemove(false);
    }
}

bool UDisksCards::start() {
    work_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/sorvela-udisks-XXXXXX"));
    if (!work_->isValid()) {
        return false;
    }
    const QString socket = work_->filePath(QStringLiteral("system_bus_socket"));
    writeFile(work_->filePath("system-bus.conf"),
              QString::fromLatin1(busConfiguration).arg(socket).toUtf8());
    // dbus-daemon counts as ready once its socket file exists.
    if (!startDaemon(QStringLiteral("dbus-daemon"),
                     {"--config-file=" + work_->filePath("system-bus.conf"), "--nofork"}, {},
                     [socket] { return QFileInfo::exists(socket); })) {
        return false;
    }
    busAddress_ = "unix:path=" + socket;
    // qgetenv answers a null array when the variable is unset, which lets the destructor tell
    // unset from empty.
    savedBusAddress_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The daemons started later inherit this address through systemEnvironment(), as does the code
    // under test in this process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.toUtf8());

    QDir().mkpath(QFileInfo(udevRule).path());
    // %1 becomes the work folder, so the rule matches only this harness's card*.img images.
    writeFile(udevRule, QString::fromLatin1(cardRule).arg(work_->path()).toUtf8());
    // A udevd killed with an earlier harness leaves its control socket behind.
    if (QFileInfo::exists(udevControl) &&
        run("udevadm", {"control", "--ping", "--timeout=5"}).exitCode != 0) {
        QFile::remove(udevControl);
    }
    if (!QFileInfo::exists(udevControl)) {
        // Set before the start attempt, so the destructor removes /run/udev even when that udevd
        // never became ready.
        startedUdevd_ = true;
        if (!startDaemon(udevd, {}, {}, [] { return QFileInfo::exists(udevControl); })) {
            return false;
        }
    }
    // Makes a running or newly started udevd load the card rule.
    if (run("udevadm", {"control", "--reload"}).exitCode != 0) {
        return false;
    }

    QDir().mkpath(work_->filePath("bin"));
    const QString standIn = work_->filePath("bin/eject");
    writeFile(standIn,
              QString::fromLatin1(ejectStandIn).arg(work_->filePath("eject-calls.log")).toUtf8());
    QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Holds "1" and is later bind-mounted over each card's sysfs removable attribute.
    writeFile(work_->filePath("removable"), "1\n");

    // A named connection of the harness's own. The application's system bus connection is
    // separate.
    bus_ = QDBusConnection::connectToBus(busAddress_, QStringLiteral("sorvela-udisks-cards"));
    if (!bus_->isConnected()) {
        return false;
    }
    return startUDisks();
}

bool UDisksCards::startUDisks() {
    return startDaemon(udisksd, {},
                       {"PATH=" + work_->filePath("bin") + ":/usr/sbin:/usr/bin:/sbin:/bin",
                        "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress_},
                       [this] { return bus_->interface()->isServiceRegistered(udisks).value(); });
}

bool UDisksCards::startDaemon(const QString& program, const QStringList& arguments,
                              const QStringList& extraEnvironment,
                              const std::function<bool()>& ready) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : extraEnvironment) {
        // Splits at the first '='. section(u'=', 1) keeps everything after it, so a value that
        // holds '=' survives whole.
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    }
    process->setProcessEnvironment(environment);
    // Both streams append to <program file name>.log, such as udisksd.log and systemd-udevd.log,
    // which whatTheDaemonsSaw reads.
    process->setStandardOutputFile(work_->filePath(QFileInfo(program).fileName() + ".log"),
                                   QIODevice::Append);
    process->setStandardErrorFile(work_->filePath(QFileInfo(program).fileName() + ".log"),
                                  QIODevice::Append);
    process->start(program, arguments);
    if (!process->waitForStarted(10000)) {
        return false;
    }
    QProcess* started = process.get();
    // Kept even if it never becomes ready, so the destructor still stops it.
    daemons_.push_back(std::move(process));
    // A daemon that has exited never counts as ready; the wait ends after 20 seconds, unscaled.
    return poll([&] { return started->state() == QProcess::Running && ready(); }, 20000);
}

UDisksCards::~UDisksCards() {
    if (work_) {
        // Whatever is still mounted from the cards goes first, then the cards themselves.
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (table.open(QIODevice::ReadOnly)) {
            // A mountinfo line such as "36 35 7:0 / /media/root/CARD rw shared:1 - ext4 /dev/loop0
            // rw" has "-" at index 6. The source at index 8 is /dev/loop0, and the mount point is
            // at index 4.
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split(' ');
                const qsizetype separator = fields.indexOf("-");
                if (separator < 5 || separator + 2 >= fields.size()) {
                    continue;
                }
                const QString source = QString::fromUtf8(fields[separator + 2]);
                for (const QString& loop : std::as_const(loopDevices_)) {
                    // Equality or the "p" suffix keeps /dev/loop10 from matching /dev/loop1 while
                    // still catching /dev/loop1p2.
                    if (source == loop || source.startsWith(loop + u'p')) {
                        // A lazy unmount detaches even a busy file system; rmdir then removes the
                        // mount point only if it is empty.
                        run("umount", {"-l", QString::fromUtf8(fields[4])});
                        QDir().rmdir(QString::fromUtf8(fields[4]));
                    }
                }
            }
        }
        for (const QString& bind : std::as_const(bindMounts_)) {
            run("umount", {bind});
        }
        // Partitions added by hand outlive the loop device unless deleted first.
        for (const QString& loop : std::as_const(loopDevices_)) {
            if (run("losetup", {loop}).exitCode == 0) {
                run("partx", {"--delete", loop});
                run("losetup", {"-d", loop});
            }
        }
        // udev takes the cards' links away only while it runs.
        run("udevadm", {"settle", "--timeout=10"});
        QFile::remove(udevRule);
        // A udevd this harness started is about to be stopped; the machine's own udevd is told to
        // reload without the card rule.
        if (!startedUdevd_) {
            run("udevadm", {"control", "--reload"});
        }
    }
    if (bus_) {
        QDBusConnection::disconnectFromBus(bus_->name());
    }
    // Reverse start order stops udisksd first, then udevd if started here, then dbus-daemon.
    for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) {
        (*daemon)->terminate();
        if (!(*daemon)->waitForFinished(5000)) {
            (*daemon)->kill();
            (*daemon)->waitForFinished(5000);
        }
    }
    // /media/root is removed only if empty; it is where udisks2 mounts for root.
    if (!daemons_.empty()) {
        if (startedUdevd_) {
            QDir(QStringLiteral("/run/udev")).removeRecursively();
        }
        QDir(QStringLiteral("/run/udisks2")).removeRecursively();
        QDir().rmdir(QStringLiteral("/media/root"));
    }
    // busAddress_ is set only once dbus-daemon started, so the environment is left alone when the
    // harness never got that far.
    if (!busAddress_.isEmpty()) {
        if (savedBusAddress_.isNull()) {
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", savedBusAddress_);
        }
    }
    // Closing the descriptor releases the flock for the next harness.
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

QStringList UDisksCards::insertCard(const QStringList& labels) {
    removeEarlierCards();
    // Numbered by the cards attached so far, such as card0.img, card1.img, so each name matches
    // the rule's card*.img.
    const QString image = work_->filePath(QStringLiteral("card%1.img").arg(loopDevices_.size()));
    {
        QFile file(image);
        // resize makes a 64 MiB file without writing its contents.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20)) {
            ADD_FAILURE() << "cannot make " << image.toStdString();
            return {};
        }
    }
    if (labels.size() > 1) {
        QByteArray script = "label: dos\n";
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // Integer division of 56 MiB gives equal partitions: three labels give 18 MiB each, 54
            // MiB in all, which fits with the table inside 64 MiB. A single label gets no table
            // and its file system covers the whole device.
            script += "size=" + QByteArray::number(56 / labels.size()) + "MiB\n";
        }
        if (!succeeds("sfdisk", {"--quiet", image}, script)) {
            return {};
        }
    }
    // --find picks a free loop device and --show prints its path.
    const Result attached = run("losetup", {"--find", "--show", image});
    const QString loop = QString::fromUtf8(attached.output).trimmed();
    if (attached.exitCode != 0 || !loop.startsWith("/dev/loop")) {
        ADD_FAILURE() << "losetup: " << attached.output.toStdString();
        return {};
    }
    loopDevices_.append(loop);
    lastImage_ = image;
    QStringList devices;
    if (labels.size() == 1) {
        devices.append(loop);
    } else {
        // Kernels without partition table parsers need the partitions added by hand.
        if (!QFileInfo::exists(loop + "p1") && !succeeds("partx", {"--add", loop})) {
            return {};
        }
        for (qsizetype i = 1; i <= labels.size(); ++i) {
            devices.append(loop + u'p' + QString::number(i));
        }
    }
    const QString kernelName = QFileInfo(loop).fileName();
    const QString removable = "/sys/class/block/" + kernelName + "/removable";
    // A loop device reads as fixed; the reader's card is removable media.
    if (!succeeds("mount", {"--bind", work_->filePath("removable"), removable})) {
        return {};
    }
    bindMounts_.append(removable);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        // Each device node must appear before mkfs runs; -F lets mkfs.ext4 format a whole
        // unpartitioned device.
        if (!poll([&] { return QFileInfo::exists(devices[i]); }, 10000) ||
            !succeeds("mkfs.ext4", {"-q", "-F", "-L", labels[i], devices[i]})) {
            return {};
        }
    }
    // udisks2 makes a drive only for a device it sees added, and attaching an image to a
    // loop device is only a change.
    QStringList added{"/sys/class/block/" + kernelName};
    // A partitioned card needs add events for each partition as well as for the disk.
    if (labels.size() > 1) {
        for (const QString& device : std::as_const(devices)) {
            added.append("/sys/class/block/" + QFileInfo(device).fileName());
        }
    }
    for (const QString& sysfs : std::as_const(added)) {
        if (!succeeds("udevadm", {"trigger", "--action=add", "--settle", sysfs})) {
            return {};
        }
    }
    const auto known = [&] {
        return std::all_of(devices.begin(), devices.end(),
                           [&](const QString& device) { return udisksKnows(device); });
    };
    // back() is udisksd, because startUDisks always starts it last, both in start() and here.
    if (!poll(known, 10000)) {
        // Should udisksd have missed the add, a new one takes every device it finds at
        // start as added.
        QProcess* daemon = daemons_.back().get();
        daemon->terminate();
        daemon->waitForFinished(5000);
        daemons_.pop_back();
        if (!startUDisks() || !poll(known, 20000)) {
            ADD_FAILURE() << "udisks2 never took " << devices.join(' ').toStdString()
                          << " for a card\n"
                          << whatTheDaemonsSaw(devices).toStdString();
            return {};
        }
    }
    return devices;
}

QByteArray UDisksCards::whatTheDaemonsSaw(const QStringList& devices) const {
    QByteArray report;
    for (const QString& device : devices) {
        report += run("udevadm", {"info", "--query=property", device}).output;
        report += run("udisksctl", {"info", "-b", device}).output;
    }
    // Only the last 4000 bytes of each log are kept.
    for (const QString log : {"udisksd.log", "systemd-udevd.log"}) {
        report += "\n" + log.toUtf8() + ":\n" + readFile(work_->filePath(log)).right(4000);
    }
    return report;
}

// For example, /dev/loop3p2 becomes .../block_devices/loop3p2.
QString UDisksCards::blockObject(const QString& device) const {
    return "/org/freedesktop/UDisks2/block_devices/" + QFileInfo(device).fileName();
}

bool UDisksCards::udisksKnows(const QString& device) const {
    QDBusMessage get = QDBusMessage::createMethodCall(udisks, blockObject(device),
                                                      "org.freedesktop.DBus.Properties", "Get");
    get.setArguments({"org.freedesktop.UDisks2.Filesystem", "MountPoints"});
    // This Get succeeds only once udisks2 exposes the Filesystem interface on the object, which
    // means it has probed the ext4 file system.
    if (bus_->call(get).type() != QDBusMessage::ReplyMessage) {
        return false;
    }
    get.setArguments({"org.freedesktop.UDisks2.Block", "Drive"});
    const QDBusMessage drive = bus_->call(get);
    // Properties.Get wraps the value in a variant. A Drive path of "/" means udisks2 has no drive
    // object for the device.
    return drive.type() == QDBusMessage::ReplyMessage &&
           qvariant_cast<QDBusObjectPath>(
               qvariant_cast<QDBusVariant>(drive.arguments().value(0)).variant())
                   .path() != QLatin1String("/");
}

std::optional<QString> UDisksCards::mount(const QString& device) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        udisks, blockObject(device), "org.freedesktop.UDisks2.Filesystem", "Mount");
    // auth.no_user_interaction keeps udisks2 from waiting on an authorization prompt; the call may
    // block for up to 60 seconds.
    call.setArguments({QVariantMap{{"auth.no_user_interaction", true}}});
    const QDBusMessage reply = bus_->call(call, QDBus::Block, 60000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "mounting " << device.toStdString() << ": "
                      << reply.errorMessage().toStdString();
        return std::nullopt;
    }
    // Mount's first return argument is the mount path.
    return reply.arguments().value(0).toString();
}

std::optional<QString> UDisksCards::mountNewCard(const QString& label) {
    const QStringList devices = insertCard({label});
    if (devices.size() != 1) {
        return std::nullopt;
    }
    return mount(devices[0]);
}

QStringList UDisksCards::ejectCalls() const {
    QFile log(work_->filePath("eject-calls.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        return {};
    }
    // One line per eject call, with its arguments joined by spaces.
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QByteArray> UDisksCards::readFromCard(const QString& relativePath,
                                                    const QString& saveAs) const {
    // Removed first, so a file left from an earlier read does not pass for a successful dump.
    QFile::remove(saveAs);
    // debugfs's exit code is ignored; whether the file exists decides. The image stays in the work
    // folder after detaching, so this also works after an eject.
    run("debugfs", {"-R", "dump /" + relativePath + " " + saveAs, lastImage_});
    if (!QFileInfo::exists(saveAs)) {
        return std::nullopt;
    }
    return readFile(saveAs);
}

}  // namespace sorvela::test
