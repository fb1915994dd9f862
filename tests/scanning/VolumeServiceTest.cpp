/*
 * Checks VolumeService, which turns mount-table lines and what the system reports about each
 * device into VolumeInfo entries: a name, whether the volume counts as a card, and its capacities.
 * FakeMachine supplies a fake device tree, labels and mountinfo text through machine.table(), so
 * most tests need no real mounts. listVolumes filters and orders a whole table, the static volumes
 * maps single MountedVolume records, and mountedVolumes lists the real machine asynchronously.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "services/VolumeService.h"
#include "support/FakeMachine.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Keeps list order, so comparisons check the ordering as well as the contents.
QStringList namesOf(const QList<VolumeInfo>& volumes) {
    QStringList names;
    for (const VolumeInfo& volume : volumes) {
        names.append(volume.name);
    }
    return names;
}

TEST(VolumeService, ListsCardsFirstThenOtherVolumesByName) {
    test::FakeMachine machine;
    // The reader's USB node sits several levels above the partition. The subsystem is set on the
    // USB node and removable on the block disk, and the partition appears among the cards.
    const QString reader = "pci0000:00/0000:00:14.0/usb2/2-1";
    machine.addDevice("8:17", reader + "/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1");
    machine.setSubsystem(reader, "usb");
    machine.setRemovable(reader + "/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "1");
    machine.addLabel("EOS_DIGITAL", "sdb1");

    const QString slot = "platform/soc/mmc_host/mmc0/mmc0:0001";
    machine.addDevice("179:1", slot + "/block/mmcblk0/mmcblk0p1");
    machine.setSubsystem(slot, "mmc");
    // Labels are stored escaped, with \x20 for a space, and the volume name comes out as "NO
    // NAME".
    machine.addLabel("NO\\x20NAME", "mmcblk0p1");

    const QString usbDisk = "pci0000:00/0000:00:14.0/usb3/3-2";
    machine.addDevice("8:33", usbDisk + "/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc/sdc1");
    machine.setSubsystem(usbDisk, "usb");
    // This USB disk reports removable 0, yet /mnt/usb still appears among the cards below.
    machine.setRemovable(usbDisk + "/3-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc", "0");
    machine.addLabel("T7\\x20Shield", "sdc1");

    // Two more card readers, one of them behind a hub.
    const QString hub = "pci0000:00/0000:00:14.0/usb2/2-3";
    // Neither of these readers has a removable flag set, and both still appear as cards.
    machine.addDevice("8:49", hub + "/2-3.1/2-3.1:1.0/host8/target8:0:0/8:0:0:0/block/sdd/sdd1");
    machine.addDevice("8:65", hub + "/2-3.2/2-3.2:1.0/host9/target9:0:0/9:0:0:0/block/sde/sde1");
    machine.setSubsystem(hub, "usb");

    // The desktop mounts an internal partition under /media as readily as a card.
    const QString sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    machine.addDevice("8:1", sata + "/sda1");
    machine.addDevice("8:2", sata + "/sda2");
    machine.addDevice("8:4", sata + "/sda4");
    // The SATA disk reports removable 0, so sda4, mounted at /media/anna/Data, is listed but not
    // as a card.
    machine.setRemovable(sata, "0");
    machine.addLabel("Debian", "sda1");
    machine.addLabel("Data", "sda4");

    // Mount points use octal escapes, with \040 for a space. The expected names leave out proc,
    // sysfs, devtmpfs, the /dev/shm and /run tmpfs mounts, cgroup2, the EFI partition, the snap
    // squashfs, the bind mount of /etc/hosts, the portal FUSE mount and the malformed last line.
    machine.setMountInfo(
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
        "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=100k\n"
        "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "29 28 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
        "30 29 0:26 / /run/user/1000 rw,nosuid shared:6 - tmpfs tmpfs rw\n"
        "31 23 0:27 / /sys/fs/cgroup rw shared:7 - cgroup2 cgroup2 rw\n"
        "32 28 8:2 / /data/archive rw,relatime shared:8 - ext4 /dev/sda2 rw\n"
        "33 28 8:3 / /boot/efi rw,relatime shared:9 - vfat /dev/sda3 rw\n"
        "34 28 7:0 / /snap/core/123 ro shared:10 - squashfs /dev/loop0 ro\n"
        "35 28 8:1 /srv/etc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n"
        "36 29 8:17 / /run/media/anna/EOS_DIGITAL rw shared:11 - vfat /dev/sdb1 rw\n"
        "37 28 179:1 / /media/anna/NO\\040NAME rw shared:12 - exfat /dev/mmcblk0p1 rw\n"
        "38 28 8:33 / /mnt/usb rw shared:13 - ext4 /dev/sdc1 rw\n"
        "39 28 8:49 / /media/anna/CARD10 rw shared:14 - vfat /dev/sdd1 rw\n"
        "40 28 8:65 / /media/anna/CARD2 rw shared:15 - vfat /dev/sde1 rw\n"
        "41 28 0:28 / /mnt/ram rw - tmpfs tmpfs rw\n"
        "43 28 8:4 / /media/anna/Data rw shared:16 - ext4 /dev/sda4 rw\n"
        "44 28 0:30 / /media/anna/RAMCARD rw - tmpfs tmpfs rw\n"
        "45 28 8:81 / /media/anna/Unknown rw - ext4 /dev/sdf1 rw\n"
        "42 28 0:29 / /home/anna/.cache/doc rw - fuse.portal portal rw\n"
        "not a mount line\n");

    const QList<VolumeInfo> volumes = VolumeService(machine.table()).listVolumes();

    // Cards come first, ordered by name with digits compared by value (CARD2 before CARD10). The
    // rest follow in order regardless of case, so archive precedes Data. Volumes without a label
    // take their folder's name: /data/archive gives archive, /mnt/ram gives ram, and sdf1, which
    // the fake machine does not know, gives Unknown. The root "/" takes sda1's label, Debian.
    EXPECT_EQ(namesOf(volumes),
              QStringList({"CARD2", "CARD10", "EOS_DIGITAL", "NO NAME", "RAMCARD", "T7 Shield",
                           "archive", "Data", "Debian", "ram", "Unknown"}));
    QStringList cards;
    for (const VolumeInfo& volume : volumes) {
        if (volume.isRemovable) {
            cards.append(volume.url);
        }
    }
    // A device the system says nothing about is no card, wherever it is mounted; the
    // folder only tells for a RAM disk.
    EXPECT_EQ(cards, QStringList({"/media/anna/CARD2", "/media/anna/CARD10",
                                  "/run/media/anna/EOS_DIGITAL", "/media/anna/NO NAME",
                                  "/media/anna/RAMCARD", "/mnt/usb"}));
    for (const VolumeInfo& volume : volumes) {
        if (volume.url == "/") {
            continue;  // the real root reports real capacities
        }
        // These mount points do not exist here, so nothing reports their size.
        EXPECT_FALSE(volume.totalCapacity) << volume.url.toStdString();
        EXPECT_FALSE(volume.availableCapacity) << volume.url.toStdString();
    }
}

// Network shares mounted under /media have no device, like a RAM disk standing in for a
// card, but they are no card: a card opens at launch, is erased rather than trashed and is
// ejected.
TEST(VolumeService, OnlyARamDiskWithoutADeviceIsACardUnderMedia) {
    struct Case {
        const char* mountLine;
        bool isCard;
    };
    // The two card cases are RAM file systems, tmpfs and ramfs, under /media or /run/media. The
    // same tmpfs under /mnt is no card, and no network or FUSE file system is one, even under
    // /media.
    const Case cases[] = {
        {"50 28 0:40 / /media/anna/RAMCARD rw - tmpfs tmpfs rw,size=64m", true},
        {"51 28 0:41 / /run/media/anna/RAMFS rw - ramfs ramfs rw", true},
        {"52 28 0:42 / /media/anna/NAS rw,relatime - nfs4 nas.local:/volume1/photos rw,vers=4.2",
         false},
        {"53 28 0:43 / /media/anna/OLDNAS rw - nfs nas:/export/photos rw,vers=3", false},
        {"54 28 0:44 / /media/anna/Share rw - cifs //nas/photos rw,vers=3.0", false},
        {"55 28 0:45 / /run/media/anna/Smb3 rw - smb3 //nas/raw rw", false},
        {"56 28 0:46 / /media/anna/Server rw - fuse.sshfs anna@server:/photos rw,user_id=1000",
         false},
        {"57 28 0:47 / /mnt/ram rw - tmpfs tmpfs rw", false},
    };
    for (const Case& c : cases) {
        test::FakeMachine machine;
        // The root line comes first, so the volume under test is expected at index 1 of two.
        machine.setMountInfo(QByteArray("28 1 8:1 / / rw - ext4 /dev/sda1 rw\n") + c.mountLine +
                             "\n");
        const std::optional<QList<MountedVolume>> volumes = machine.table().mountedVolumes();
        ASSERT_TRUE(volumes && volumes->size() == 2) << c.mountLine;
        const MountedVolume& volume = volumes->at(1);
        // A volume is a card if either flag is reported true; an unreported flag counts as false.
        const bool isCard =
            volume.isRemovable.value_or(false) || volume.isEjectable.value_or(false);
        EXPECT_EQ(isCard, c.isCard) << c.mountLine;
    }
}

TEST(VolumeService, MapsWhatTheSystemReports) {
    struct Case {
        const char* what;
        MountedVolume mounted;
        std::optional<VolumeInfo> expected;
    };
    // MountedVolume fields are, in order: url, name, removable, ejectable, browsable (false drops
    // the volume, unknown keeps it), total and available capacity. VolumeInfo holds url, name, the
    // card flag and the two capacities, and a reported capacity of 0 stays 0.
    const Case cases[] = {
        {"removable", {"/media/a/CARD", "CARD", true, false, true, 100, 40},
         VolumeInfo{"/media/a/CARD", "CARD", true, 100, 40}},
        {"ejectable but not removable counts as a card",
         {"/mnt/disk", "Disk", false, true, std::nullopt, std::nullopt, std::nullopt},
         VolumeInfo{"/mnt/disk", "Disk", true, std::nullopt, std::nullopt}},
        {"neither reported is not a card",
         {"/data/x", "X", std::nullopt, std::nullopt, std::nullopt, 0, 0},
         VolumeInfo{"/data/x", "X", false, 0, 0}},
        {"nameless volumes are named after their folder",
         {"/data/archive", std::nullopt, false, false, true, std::nullopt, std::nullopt},
         VolumeInfo{"/data/archive", "archive", false, std::nullopt, std::nullopt}},
        {"not browsable is left out", {"/data/y", "Y", false, false, false, 1, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        // volumes is called directly on a one-element list, without a mount table.
        const QList<VolumeInfo> volumes = VolumeService::volumes({c.mounted});
        if (c.expected) {
            ASSERT_EQ(volumes.size(), 1) << c.what;
            EXPECT_EQ(volumes[0], *c.expected) << c.what;
        } else {
            EXPECT_TRUE(volumes.isEmpty()) << c.what;
        }
    }
}

TEST(VolumeService, AMissingMountTableGivesNoVolumes) {
    QTemporaryDir dir;
    // None of the table's three paths exists, and the result is an empty list rather than an
    // error.
    const MountTable table({dir.filePath("missing"), dir.filePath("sys"), dir.filePath("labels")});
    EXPECT_TRUE(VolumeService(table).listVolumes().isEmpty());
}

TEST(VolumeService, FindsARealMountWithItsCapacity) {
    if (!test::isRoot()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath("SORVELA_TEST");
    QDir().mkpath(mountPoint);
    // A nonzero exit status means the mount failed, so the test skips instead of failing.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8m", "tmpfs", mountPoint}) != 0) {
        GTEST_SKIP() << "this machine does not allow tmpfs mounts";
    }
    // Its destructor unmounts on every way out of the test, including an ASSERT that returns
    // early.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", {path}); }
    } unmount{mountPoint};

    // mountedVolumes reports through a QFuture, so the test polls until it has finished before
    // reading the result.
    const QFuture<QList<VolumeInfo>> listing = VolumeService().mountedVolumes();
    ASSERT_TRUE(test::waitUntil([&] { return listing.isFinished(); }));
    const QList<VolumeInfo> volumes = listing.result();

    const auto found = std::find_if(volumes.begin(), volumes.end(),
                                    [&](const VolumeInfo& v) { return v.url == mountPoint; });
    ASSERT_NE(found, volumes.end());
    EXPECT_EQ(found->name, "SORVELA_TEST");
    // A plain tmpfs outside /media is no card, like the /mnt/ram case above.
    EXPECT_FALSE(found->isRemovable);
    // The tmpfs was mounted with size=8m, which is 8 × 1024 × 1024 = 8388608 bytes. Nothing was
    // written to it, so all of it is still available.
    EXPECT_EQ(found->totalCapacity, 8 * 1024 * 1024);
    EXPECT_EQ(found->availableCapacity, 8 * 1024 * 1024);
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [](const VolumeInfo& v) { return v.url == "/"; }))
        << "the root file system is listed";
}

}  // namespace
}  // namespace sorvela
