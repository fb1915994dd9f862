/*
 * Runs the library against real and faked mount events: a card appearing and becoming the source,
 * an internal partition under /media told apart from a card reader, a destination drive vanishing
 * mid-copy, and ejects that succeed, retry or fail. makeSystemModel wires a real
 * SystemMountMonitor into the fixture's monitor, forwarding only events not owned by other tests'
 * mounts, lists only this test's volumes and ejects for real. listed refreshes the volume list
 * until a mount point appears, and isMounted reads the process mount table directly, so checks do
 * not depend on the model's own view. The udisks tests go through UDisksCards, which mounts cards
 * and records drive ejects.
 */
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "bridges/SystemMountMonitor.h"
#include "platform/VolumeEjector.h"
#include "services/VolumeService.h"
#include "support/FakeMachine.h"
#include "support/LibraryJobs.h"
#include "support/OwnVolumes.h"
#include "support/TemporaryMount.h"
#include "support/UDisksCards.h"

namespace sorvela {
namespace {

using test::isOtherTestsMount;
using test::ownCardLabel;
using test::stars;

class MountsTest : public test::LibraryJobsFixture {
protected:
    // A library that hears the system's real mounts of `ownMount` and ejects for real.
    LibraryViewModel& makeSystemModel(const QString& ownMount) {
        LibraryDesktop desktop = jobsDesktop();
        // Kept in a member so the system monitor lives for the whole test; a local shared_ptr
        // would be destroyed on return and its connection with it.
        system_ = std::make_shared<SystemMountMonitor>();
        // Real events reach the model through the fixture's monitor, the same route faked ones
        // take, and the connection's context is monitor_, so it ends when that object is
        // destroyed.
        QObject::connect(system_.get(), &MountMonitor::mountsChanged, monitor_.get(),
                         [monitor = monitor_.get(), ownMount](const std::optional<QString>& volume,
                                                              bool didUnmount) {
                             // An event with no volume is always forwarded; one naming a volume is
                             // dropped when isOtherTestsMount says it belongs to another test, so
                             // concurrently mounted test volumes do not change this test's source.
                             if (!volume || !isOtherTestsMount(*volume, ownMount)) {
                                 emit monitor->mountsChanged(volume, didUnmount);
                             }
                         });
        // The model lists only volumes owned by ownMount, for the same reason.
        desktop.listVolumes = [ownMount] { return test::volumesOwnedBy(ownMount); };
        desktop.unmountAndEject = VolumeEjector::unmountAndEject;
        return makeModel(desktop);
    }

    std::shared_ptr<SystemMountMonitor> system_;

    static bool waitForEject(const LibraryViewModel& model) {
        // Polls until no volume is ejecting; true only if that happened before the wait gave up.
        return test::waitUntil([&] { return !model.ejectingVolumeID(); }, 10000);
    }

    // The listed volume at `mountPoint`, once the library lists it.
    static std::optional<VolumeInfo> listed(LibraryViewModel& model, const QString& mountPoint) {
        std::optional<VolumeInfo> found;
        // Each try starts a fresh refresh and waits for its future before reading volumes, since a
        // new mount may show up only in a later listing.
        test::waitUntil(
            [&] {
                const QFuture<void> listing = model.refreshVolumes();
                test::waitUntil([&] { return listing.isFinished(); });
                for (const VolumeInfo& volume : model.volumes()) {
                    if (volume.url == mountPoint) {
                        // If more than one listed volume has this URL, the last one wins.
                        found = volume;
                    }
                }
                return found.has_value();
            },
            10000);
        return found;
    }

    static bool isMounted(const QString& mountPoint) {
        // Mount points appear in mountinfo as space-separated fields, so the surrounding spaces
        // keep /mnt/a from matching /mnt/ab; encodeName turns the path into the bytes the file
        // holds.
        QFile table("/proc/self/mountinfo");
        return table.open(QIODevice::ReadOnly) &&
               table.readAll().contains(" " + QFile::encodeName(mountPoint) + " ");
    }
};

TEST_F(MountsTest, AnInsertedCardBecomesTheSource) {
    test::TemporaryMount card("EOS_DIGITAL");
    SORVELA_REQUIRE_MOUNT(card);
    // Unmounted before the model is made, so the later mount reaches it as a fresh insertion.
    ASSERT_TRUE(card.unmount());
    LibraryViewModel& model = makeSystemModel(card.path());
    openAndWait(model, folder("photos"));

    ASSERT_TRUE(card.mount());
    // DCIM is created only after mounting; the test expects the source to move to it within the
    // wait.
    ASSERT_TRUE(QDir().mkdir(card.filePath("DCIM")));

    EXPECT_TRUE(test::waitUntil([&] { return model.sourceURL() == card.filePath("DCIM"); }, 1000));
}

// Desktops mount an internal disk's partitions under /media just as they mount cards; only
// the device tells them apart.
TEST_F(MountsTest, AnInternalPartitionUnderMediaIsNoCardButAUsbCardIs) {
    test::FakeMachine machine;
    // A SATA disk: its partitions sda1 and sda4 sit below this device, which is marked
    // non-removable.
    const QString sata = "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    machine.addDevice("8:1", sata + "/sda1");
    machine.addDevice("8:4", sata + "/sda4");
    machine.setRemovable(sata, "0");
    // A USB card reader: its partition sdb1 sits below a device whose subsystem is usb.
    const QString reader = "pci0000:00/0000:00:14.0/usb2/2-1";
    machine.addDevice("8:17", reader + "/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1");
    machine.setSubsystem(reader, "usb");
    // Root is on sda1, and both the internal partition and the card are mounted under /media; each
    // line names its device by the numbers in the third field, matching the devices added above.
    machine.setMountInfo("28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                         "43 28 8:4 / /media/anna/Data rw - ext4 /dev/sda4 rw\n"
                         "44 28 8:17 / /media/anna/EOS_DIGITAL rw - exfat /dev/sdb1 rw\n");
    LibraryDesktop desktop = jobsDesktop();
    // Volumes come from VolumeService reading the fake machine's table, so classification runs on
    // this table instead of the host's.
    desktop.listVolumes = [table = machine.table()] {
        return VolumeService(table).mountedVolumes();
    };
    LibraryViewModel& model = makeModel(desktop);
    openAndWait(model, folder("photos"));

    QStringList sources;
    QObject::connect(&model, &LibraryViewModel::sourceURLChanged, &model,
                     [&] { sources.append(model.sourceURL().value_or(QString())); });

    // Both mounts are announced as new (didUnmount false), the internal partition first; only the
    // card may become the source.
    emit monitor_->mountsChanged(QString("/media/anna/Data"), false);
    emit monitor_->mountsChanged(QString("/media/anna/EOS_DIGITAL"), false);
    ASSERT_TRUE(test::waitUntil([&] { return model.sourceURL() == "/media/anna/EOS_DIGITAL"; }));
    EXPECT_EQ(sources, QStringList({"/media/anna/EOS_DIGITAL"}))
        << "an internal partition never takes over";
    // Deleting on the card is permanent; once the source moves to a folder on the internal
    // partition, deletes go to the Trash.
    EXPECT_TRUE(model.deletesPermanently());
    model.setSourceURL(QString("/media/anna/Data/Pictures"));
    EXPECT_FALSE(model.deletesPermanently()) << "deleting there goes to the Trash";
}

TEST_F(MountsTest, UnmountingTheDestinationDuringACopyGivesTheDriveText) {
    // A 64m mount holds the 1000 files of 4096 bytes, 4096000 bytes in all.
    test::TemporaryMount drive("BACKUP", "size=64m");
    SORVELA_REQUIRE_MOUNT(drive);
    // Many small files, so that the job is still at work when the drive goes.
    const QString source = folder("card/DCIM");
    for (int i = 0; i < 1000; ++i) {
        test::writeFile(QStringLiteral("%1/IMG_%2.JPG").arg(source).arg(i), QByteArray(4096, 'j'));
    }
    LibraryViewModel& model = makeSystemModel(drive.path());
    openAndWait(model, source);
    QSet<QString> all;
    for (const PhotoItem& item : model.items()) {
        all.insert(item.url);
    }
    model.setCheckedIDs(all);
    model.setCopyDestination(drive.filePath("Photos"));
    bool pulled = false;
    // On the first progress the drive is unmounted from inside the signal handler, and the handler
    // waits there until the model has noted the interruption.
    QObject::connect(&model, &LibraryViewModel::copyStateChanged, [&] {
        const auto reported = model.copyState().progress();
        if (!pulled && reported && reported->completedFiles >= 1) {
            pulled = true;
            EXPECT_TRUE(drive.unmount(true));
            // The kernel's notice arrives through the event loop.
            test::waitUntil([&] { return model.copyInterruption().has_value(); }, 2000);
        }
    });
    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !model.copyState().isRunning(); }, 60000));

    EXPECT_EQ(model.copyInterruption(),
              "The destination drive was disconnected during the copy. Reconnect it and copy "
              "again — files already copied are skipped.");
    // The job ends finished rather than failed, and the source is kept, since only the destination
    // went away.
    EXPECT_EQ(model.copyState().kind(), LibraryViewModel::CopyState::Kind::finished);
    EXPECT_EQ(model.sourceURL(), source) << "the source stays";
}

TEST_F(MountsTest, ABusyCardIsEjectedByTheRetry) {
    test::TemporaryMount card("EOS_DIGITAL");
    SORVELA_REQUIRE_MOUNT(card);
    test::writeFile(card.filePath("DCIM/IMG_0001.JPG"), "jpeg");
    LibraryViewModel& model = makeSystemModel(card.path());
    openAndWait(model, card.filePath("DCIM"));
    const QFuture<void> listing = model.refreshVolumes();
    ASSERT_TRUE(test::waitUntil([&] { return listing.isFinished(); }));
    // Finds the card among the listed volumes by its mount path.
    const auto volume = std::find_if(model.volumes().begin(), model.volumes().end(),
                                     [&](const VolumeInfo& v) { return v.url == card.path(); });
    ASSERT_NE(volume, model.volumes().end());

    // Something still reads the card for half a second.
    auto busy = std::make_shared<QFile>(card.filePath("DCIM/IMG_0001.JPG"));
    ASSERT_TRUE(busy->open(QIODevice::ReadOnly));
    QTimer::singleShot(500, [busy] { busy->close(); });

    // The first try finds the card busy; the test expects the eject to end without an error once
    // the timer has closed the file.
    model.eject(*volume);
    EXPECT_EQ(model.ejectingVolumeID(), card.path());
    // The source is cleared as soon as eject is called, before any unmount completes.
    EXPECT_EQ(model.sourceURL(), std::nullopt) << "the card's photos go at once";
    ASSERT_TRUE(waitForEject(model));

    EXPECT_EQ(model.ejectError(), std::nullopt);
    EXPECT_FALSE(card.isMounted());
    EXPECT_EQ(model.sourceURL(), std::nullopt);
}

TEST_F(MountsTest, AFailedEjectReturnsTheCardOnlyToAnEmptyLibrary) {
    const QString cardRoot = folder("cards/EOS_DIGITAL");
    const QString photos = folder("cards/EOS_DIGITAL/DCIM");
    // A card described by a plain folder with no device behind it; the outcome comes from the
    // fixture's ejectAnswer.
    const VolumeInfo card{cardRoot, "EOS_DIGITAL", true, std::nullopt, std::nullopt};
    // Every eject fails with the text Device busy.
    jobs_->ejectAnswer = [](const QString&) { return std::optional<QString>("Device busy"); };
    // Run twice: without moving on, the failed eject brings the card's photos back; after another
    // folder has been opened, the failure leaves that folder as the source.
    for (const bool userMovedOn : {false, true}) {
        // A fresh model each round, so the second round does not inherit the first one's state.
        LibraryViewModel& model = makeJobsModel();
        openAndWait(model, photos);
        model.eject(card);
        ASSERT_EQ(model.sourceURL(), std::nullopt);
        if (userMovedOn) {
            openAndWait(model, folder("elsewhere"));
        }
        ASSERT_TRUE(waitForEject(model));

        EXPECT_EQ(model.ejectError(), "Couldn't eject “EOS_DIGITAL”: Device busy");
        EXPECT_EQ(model.sourceURL(), userMovedOn ? path("elsewhere") : photos);
    }

    LibraryViewModel& model = makeJobsModel();
    // A running copy blocks the eject: the error is set at once and no volume starts ejecting.
    model.setCopyState(LibraryViewModel::CopyState::running({}));
    model.eject(card);
    EXPECT_EQ(model.ejectError(),
              "A copy is in progress. Wait for it to finish, or cancel it, before ejecting.");
    EXPECT_EQ(model.ejectingVolumeID(), std::nullopt);
}

// Ejecting through the real udisks2 daemon: the card's file system is unmounted and the
// drive ejected, and the rating given just before is on the card.
TEST_F(MountsTest, EjectingACardThroughUDisksTakesItAwayWithItsLatestRating) {
    test::UDisksCards cards;
    SORVELA_REQUIRE_UDISKS(cards);
    // The card is made through udisks under a label from ownCardLabel, and its mount point is what
    // makeSystemModel treats as this test's own.
    const std::optional<QString> mountPoint = cards.mountNewCard(ownCardLabel());
    ASSERT_TRUE(mountPoint);
    test::writeFile(*mountPoint + "/DCIM/IMG_0001.CR3", "raw");
    // The sidecar starts at one star, so reading five back proves the later rating was written
    // before the file system went.
    test::writeFile(*mountPoint + "/DCIM/IMG_0001.xmp", test::sidecarRated(1));

    LibraryViewModel& model = makeSystemModel(*mountPoint);
    const std::optional<VolumeInfo> card = listed(model, *mountPoint);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isRemovable) << "an SD card in a reader is a card";
    openAndWait(model, *mountPoint + "/DCIM");
    ASSERT_EQ(model.items().size(), 1);

    model.setRating(stars(5), *mountPoint + "/DCIM/IMG_0001.CR3");
    // Ejected straight after rating, so the rating write must finish before the unmount.
    model.eject(*card);
    ASSERT_TRUE(waitForEject(model));

    EXPECT_EQ(model.ejectError(), std::nullopt);
    EXPECT_EQ(model.sourceURL(), std::nullopt);
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_FALSE(isMounted(*mountPoint));
    ASSERT_EQ(cards.ejectCalls().size(), 1) << "the drive was ejected";
    // The ejected drive is a loop device, which UDisksCards uses as the card.
    EXPECT_TRUE(cards.ejectCalls()[0].startsWith("/dev/loop"));
    EXPECT_TRUE(test::waitUntil([&] {
        return std::none_of(model.volumes().begin(), model.volumes().end(),
                            [&](const VolumeInfo& volume) { return volume.url == *mountPoint; });
    })) << "the card left the sidebar";
    // The mount point is gone, so the sidecar is read back from the card through UDisksCards into
    // the test's folder.
    const QString copy = path("IMG_0001.xmp");
    ASSERT_TRUE(cards.readFromCard("DCIM/IMG_0001.xmp", copy));
    EXPECT_EQ(test::exiftoolRating(copy), "5");
}

// A card that stays busy through the retry is not reported ejected: it stays mounted and
// listed, and its photos come back.
TEST_F(MountsTest, ACardBusyThroughTheRetryStaysAndSaysWhy) {
    test::UDisksCards cards;
    SORVELA_REQUIRE_UDISKS(cards);
    const QString label = ownCardLabel();
    const std::optional<QString> mountPoint = cards.mountNewCard(label);
    ASSERT_TRUE(mountPoint);
    test::writeFile(*mountPoint + "/DCIM/IMG_0001.JPG", "jpeg");

    LibraryViewModel& model = makeSystemModel(*mountPoint);
    const std::optional<VolumeInfo> card = listed(model, *mountPoint);
    ASSERT_TRUE(card);
    openAndWait(model, *mountPoint + "/DCIM");
    // The file stays open for the whole test, so the card is still busy when the retry comes.
    QFile open(*mountPoint + "/DCIM/IMG_0001.JPG");
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));

    model.eject(*card);
    ASSERT_TRUE(waitForEject(model));

    ASSERT_TRUE(model.ejectError());
    EXPECT_TRUE(model.ejectError()->startsWith("Couldn't eject “" + label + "”: "))
        << model.ejectError()->toStdString();
    EXPECT_TRUE(model.ejectError()->contains("busy")) << model.ejectError()->toStdString();
    // After the failure the card stays mounted, the source returns to its DCIM folder, it is
    // listed again and no drive eject is made.
    EXPECT_TRUE(isMounted(*mountPoint));
    EXPECT_EQ(model.sourceURL(), *mountPoint + "/DCIM");
    EXPECT_TRUE(listed(model, *mountPoint));
    EXPECT_TRUE(cards.ejectCalls().isEmpty());
}

// The retry covers the whole card: once the partition asked for is off, another that is
// still busy keeps the card from counting as ejected.
TEST_F(MountsTest, ARetryFailsWhileAnotherPartitionOfTheCardIsStillBusy) {
    test::UDisksCards cards;
    SORVELA_REQUIRE_UDISKS(cards);
    const QString label = ownCardLabel();
    // One card with two partitions, labelled with A and B suffixes.
    const QStringList devices = cards.insertCard({label + "A", label + "B"});
    ASSERT_EQ(devices.size(), 2);
    // The busy partition is mounted first, so the one asked for is unmounted before it.
    const std::optional<QString> second = cards.mount(devices[1]);
    const std::optional<QString> first = cards.mount(devices[0]);
    ASSERT_TRUE(first && second);
    test::writeFile(*second + "/notes.txt", "open");
    QFile open(*second + "/notes.txt");
    ASSERT_TRUE(open.open(QIODevice::ReadOnly));

    // The model owns only the first partition's mount, yet the eject must still account for the
    // busy second one.
    LibraryViewModel& model = makeSystemModel(*first);
    const std::optional<VolumeInfo> card = listed(model, *first);
    ASSERT_TRUE(card);
    model.eject(*card);
    ASSERT_TRUE(waitForEject(model));

    EXPECT_TRUE(model.ejectError().has_value()) << "a drive still mounted counted as ejected";
    EXPECT_TRUE(isMounted(*second));
    EXPECT_TRUE(cards.ejectCalls().isEmpty());
}

}  // namespace
}  // namespace sorvela
