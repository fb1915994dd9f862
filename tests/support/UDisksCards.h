#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvela::test {

// The real udisks2 daemon, on a system bus of the test's own, with cards made of loop
// devices that udev describes as SD cards, so that mounting, unmounting and ejecting run
// udisks2's own code. The harness starts what it needs (a bus, systemd-udevd unless one
// runs, udisksd) and takes it all down again; one harness at a time runs on the machine.
//
// udisksd ejects by running eject(1), which cannot eject a loop device: it finds a stand-in
// first on its PATH that records the call, detaches the loop device and reports it gone,
// as a card reader does when the card is pulled.
//
// Needs root, loop devices and the packages scripts/setup installs: check `skipReason()`.
// The application reaches the bus through DBUS_SYSTEM_BUS_ADDRESS, which the harness
// sets; Qt reads it once per process, when the system bus is first used.
class UDisksCards {
public:
    UDisksCards();
    ~UDisksCards();
    UDisksCards(const UDisksCards&) = delete;
    UDisksCards& operator=(const UDisksCards&) = delete;

    // Empty when the harness runs.
    QString skipReason() const { return skipReason_; }

    // A fresh card image with `labels.size()` ext4 file systems of these labels (more than
    // one: a partitioned card), attached and known to udisks2. Answers the block device of
    // each file system, in order; empty on failure (the test has failed).
    QStringList insertCard(const QStringList& labels);
    // A fresh card of one file system, inserted and mounted; its mount point, or none.
    std::optional<QString> mountNewCard(const QString& label);
    // Mounts the file system through udisks2 (where a desktop mounts a card:
    // /media/<user>/<label>); the mount point, or none.
    std::optional<QString> mount(const QString& device);
    // The devices udisks2 was asked to eject (eject(1)'s arguments), in order.
    QStringList ejectCalls() const;
    // A file of the last inserted card (of one file system), read from its image without
    // mounting it, so also once the card is gone, into `saveAs`; none when it is not there.
    std::optional<QByteArray> readFromCard(const QString& relativePath,
                                           const QString& saveAs) const;

private:
    bool start();
    // udisksd, the last daemon started.
    bool startUDisks();
    bool startDaemon(const QString& program, const QStringList& arguments,
                     const QStringList& extraEnvironment, const std::function<bool()>& ready);
    QString blockObject(const QString& device) const;
    bool udisksKnows(const QString& device) const;
    // udev's and udisks2's view of the devices, and the daemons' logs, for a failure.
    QByteArray whatTheDaemonsSaw(const QStringList& devices) const;

    QString skipReason_;
    int lockFile_ = -1;
    std::unique_ptr<QTemporaryDir> work_;
    QString busAddress_;
    std::optional<QDBusConnection> bus_;
    std::vector<std::unique_ptr<QProcess>> daemons_;
    bool startedUdevd_ = false;
    QStringList loopDevices_;
    QStringList bindMounts_;
    QString lastImage_;
    QByteArray savedBusAddress_;
};

// Skips the calling test when `cards` could not start.
#define SORVELA_REQUIRE_UDISKS(cards)                            \
    do {                                                         \
        if (!(cards).skipReason().isEmpty()) {                   \
            GTEST_SKIP() << (cards).skipReason().toStdString();  \
        }                                                        \
    } while (0)

}  // namespace sorvela::test
