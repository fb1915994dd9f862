#include <gtest/gtest.h>

#include "platform/MountTable.h"
#include "support/FakeMachine.h"

namespace sorvela {
namespace {

// What an overlay or a disk image shows is kept in other file systems: an overlay names
// its folders in its options, with its own escapes inside the table's, and sysfs names
// the image file behind a loop device, also beneath a partition or a mapped device.
TEST(MountBacking, NamesTheFoldersAndImagesAMountShows) {
    test::FakeMachine machine;
    machine.addDevice("7:0", "virtual/block/loop0");
    machine.setDeviceFile("virtual/block/loop0", "loop/backing_file", "/card/disk.img\n");
    machine.addDevice("259:0", "virtual/block/loop1/loop1p1");
    machine.setDeviceFile("virtual/block/loop1/loop1p1", "partition", "1\n");
    machine.setDeviceFile("virtual/block/loop1", "loop/backing_file",
                          "/card/gone.img (deleted)\n");
    machine.addDevice("253:0", "virtual/block/dm-0");
    machine.addDevice("7:2", "virtual/block/loop2");
    machine.setDeviceFile("virtual/block/loop2", "loop/backing_file", "/card/sealed.img\n");
    machine.addSlave("virtual/block/dm-0", "virtual/block/loop2");
    machine.addDevice("8:1", "pci0000:00/ata1/block/sda/sda1");
    machine.setDeviceFile("pci0000:00/ata1/block/sda/sda1", "partition", "1\n");

    struct Case {
        QByteArray line;
        QStringList layers;
        QStringList stores;
    };
    const Case cases[] = {
        {"0:41 / /m rw - overlay overlay rw,lowerdir=/c/D\\134\\054C\\134:x\\134\\134y:/l2::/data,"
         "upperdir=/u\\134:p,workdir=/w\\040k,uuid=on",
         {"/c/D,C:x\\y", "/l2", "/u:p"},
         {"/data", "/w k"}},
        {"0:41 / /m rw - overlay overlay ro,lowerdir+=/a\\134b,lowerdir+=/c:d,datadir+=/e",
         {"/a\\b", "/c:d"},
         {"/e"}},
        // Named from the folder the mounting program worked in, which is not known here.
        {"0:41 / /m rw - overlay overlay rw,lowerdir=card:/l2,upperdir=up,workdir=work",
         {"/l2"},
         {}},
        {"7:0 / /m rw - ext2 /dev/loop0 rw", {}, {"/card/disk.img"}},
        {"259:0 / /m rw - vfat /dev/loop1p1 rw", {}, {"/card/gone.img"}},
        {"253:0 / /m rw - ext4 /dev/mapper/sealed rw", {}, {"/card/sealed.img"}},
        {"8:1 / /m rw - ext4 /dev/sda1 rw", {}, {}},
        {"0:50 / /m rw - tmpfs tmpfs rw", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QList<MountInfoEntry> entries = MountTable::parse("40 28 " + c.line + "\n");
        ASSERT_EQ(entries.size(), 1);
        const MountBacking backing = machine.table().backingOf(entries[0]);
        EXPECT_EQ(backing.layers, c.layers);
        EXPECT_EQ(backing.stores, c.stores);
    }
}

}  // namespace
}  // namespace sorvela
