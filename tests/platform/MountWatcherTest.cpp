/*
 * Checks that MountWatcher reads a mountinfo-style table, remembers the mount points it last saw
 * and, on each check, emits volumeMounted and volumeUnmounted for the points that came and went,
 * leaving out system mounts. The first two tests write the table by hand and call checkForChanges
 * themselves. The last test uses a real mount and relies on the watcher noticing the kernel's
 * change on its own. Spies record each emission, and texts turns them into a list of paths.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/MountWatcher.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// The first argument of each recorded emission is the mount point, so the list keeps emission
// order.
QStringList texts(const QSignalSpy& spy) {
    QStringList paths;
    for (const QList<QVariant>& call : spy) {
        paths.append(call.value(0).toString());
    }
    return paths;
}

TEST(MountWatcher, ReportsTheDifferenceOfTheMountTable) {
    QTemporaryDir dir;
    const QString table = dir.filePath("mountinfo");
    const QByteArray root = "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const QByteArray proc = "22 28 0:21 / /proc rw - proc proc rw\n";
    test::writeFile(table, root + proc + "36 28 8:17 / /media/anna/CARD rw - vfat /dev/sdb1 rw\n");
    // The spies are created after the watcher, so only changes from this first table onward are
    // counted.
    MountWatcher watcher(table);
    ASSERT_TRUE(watcher.isWatching());
    QSignalSpy mounted(&watcher, &MountWatcher::volumeMounted);
    QSignalSpy unmounted(&watcher, &MountWatcher::volumeUnmounted);

    // The card is swapped for another at the same point, a drive and a system mount come.
    test::writeFile(table, root +
                               "37 28 8:33 / /media/anna/CARD rw - vfat /dev/sdc1 rw\n"
                               "38 28 8:49 / /mnt/My\\040Drive rw - ext4 /dev/sdd1 rw\n"
                               "39 28 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n");
    // The same mount point with a new ID and device counts as one unmount and one mount. The
    // mountinfo escape \040 must come out as a space, and the tmpfs under /run is not reported.
    watcher.checkForChanges();
    EXPECT_EQ(texts(unmounted), QStringList{"/media/anna/CARD"});
    EXPECT_EQ(texts(mounted), QStringList({"/media/anna/CARD", "/mnt/My Drive"}))
        << "the system's own mounts are not volumes";

    mounted.clear();
    unmounted.clear();
    // Checking again with an unchanged table must find no difference, so the watcher has to keep
    // the new table as its baseline.
    watcher.checkForChanges();
    EXPECT_TRUE(mounted.isEmpty() && unmounted.isEmpty()) << "nothing changed";

    test::writeFile(table, root);
    watcher.checkForChanges();
    // Going back to only the root line removes the card and the drive, which is two unmounts. The
    // tmpfs entry was never reported, so it is not reported gone either.
    EXPECT_EQ(unmounted.size(), 2);
}

TEST(MountWatcher, AMissingTableReportsNothing) {
    // A table that cannot be opened leaves the watcher not watching, and checkForChanges must
    // still be callable.
    MountWatcher watcher("/nonexistent/mountinfo");
    EXPECT_FALSE(watcher.isWatching());
    watcher.checkForChanges();
}

TEST(MountWatcher, HearsARealMountAndUnmountFromTheKernel) {
    MountWatcher watcher;
    QSignalSpy mounted(&watcher, &MountWatcher::volumeMounted);
    QSignalSpy unmounted(&watcher, &MountWatcher::volumeUnmounted);

    test::TemporaryMount card("EOS_DIGITAL");
    SORVELA_REQUIRE_MOUNT(card);
    // Only the kernel's change event wakes the watcher; nothing here asks it to look.
    ASSERT_TRUE(test::waitUntil([&] { return texts(mounted).contains(card.path()); }, 1000));
    EXPECT_FALSE(texts(unmounted).contains(card.path()));

    ASSERT_TRUE(card.unmount());
    EXPECT_TRUE(test::waitUntil([&] { return texts(unmounted).contains(card.path()); }, 1000));
}

}  // namespace
}  // namespace sorvela
