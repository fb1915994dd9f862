#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "bridges/SystemMountMonitor.h"
#include "models/FileURL.h"
#include "platform/VolumeEjector.h"
#include "services/VolumeService.h"
#include "support/LibraryJobs.h"
#include "support/TemporaryMount.h"

namespace sorvela {
namespace {

// Other test programs mount cards of their own at the same time; a library here must
// neither hear nor list them.
bool isOtherTestsMount(const QString& path, const QString& ownMount) {
    return path.startsWith("/media/sorvela-test-") && !FileURL::isContained(path, ownMount);
}

class MountsTest : public test::LibraryJobsFixture {
protected:
    // A library that hears the system's real mounts of `ownMount` and ejects for real.
    LibraryViewModel& makeSystemModel(const QString& ownMount) {
        LibraryDesktop desktop = jobsDesktop();
        system_ = std::make_shared<SystemMountMonitor>();
        QObject::connect(system_.get(), &MountMonitor::mountsChanged, monitor_.get(),
                         [monitor = monitor_.get(), ownMount](const std::optional<QString>& volume,
                                                              bool didUnmount) {
                             if (!volume || !isOtherTestsMount(*volume, ownMount)) {
                                 emit monitor->mountsChanged(volume, didUnmount);
                             }
                         });
        desktop.listVolumes = [ownMount] {
            return VolumeService().mountedVolumes().then([ownMount](QList<VolumeInfo> volumes) {
                volumes.removeIf([&](const VolumeInfo& volume) {
                    return isOtherTestsMount(volume.url, ownMount);
                });
                return volumes;
            });
        };
        desktop.unmountAndEject = VolumeEjector::unmountAndEject;
        return makeModel(desktop);
    }

    std::shared_ptr<SystemMountMonitor> system_;

    static bool waitForEject(const LibraryViewModel& model) {
        return test::waitUntil([&] { return !model.ejectingVolumeID(); }, 10000);
    }
};

TEST_F(MountsTest, AnInsertedCardBecomesTheSource) {
    test::TemporaryMount card("EOS_DIGITAL");
    SORVELA_REQUIRE_MOUNT(card);
    ASSERT_TRUE(card.unmount());
    LibraryViewModel& model = makeSystemModel(card.path());
    openAndWait(model, folder("photos"));

    ASSERT_TRUE(card.mount());
    ASSERT_TRUE(QDir().mkdir(card.filePath("DCIM")));

    EXPECT_TRUE(test::waitUntil([&] { return model.sourceURL() == card.filePath("DCIM"); }, 1000));
}

TEST_F(MountsTest, UnmountingTheDestinationDuringACopyGivesTheDriveText) {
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
    const auto volume = std::find_if(model.volumes().begin(), model.volumes().end(),
                                     [&](const VolumeInfo& v) { return v.url == card.path(); });
    ASSERT_NE(volume, model.volumes().end());

    // Something still reads the card for half a second.
    auto busy = std::make_shared<QFile>(card.filePath("DCIM/IMG_0001.JPG"));
    ASSERT_TRUE(busy->open(QIODevice::ReadOnly));
    QTimer::singleShot(500, [busy] { busy->close(); });

    model.eject(*volume);
    EXPECT_EQ(model.ejectingVolumeID(), card.path());
    EXPECT_EQ(model.sourceURL(), std::nullopt) << "the card's photos go at once";
    ASSERT_TRUE(waitForEject(model));

    EXPECT_EQ(model.ejectError(), std::nullopt);
    EXPECT_FALSE(card.isMounted());
    EXPECT_EQ(model.sourceURL(), std::nullopt);
}

TEST_F(MountsTest, AFailedEjectReturnsTheCardOnlyToAnEmptyLibrary) {
    const QString cardRoot = folder("cards/EOS_DIGITAL");
    const QString photos = folder("cards/EOS_DIGITAL/DCIM");
    const VolumeInfo card{cardRoot, "EOS_DIGITAL", true, std::nullopt, std::nullopt};
    jobs_->ejectAnswer = [](const QString&) { return std::optional<QString>("Device busy"); };
    for (const bool userMovedOn : {false, true}) {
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
    model.setCopyState(LibraryViewModel::CopyState::running({}));
    model.eject(card);
    EXPECT_EQ(model.ejectError(),
              "A copy is in progress. Wait for it to finish, or cancel it, before ejecting.");
    EXPECT_EQ(model.ejectingVolumeID(), std::nullopt);
}

}  // namespace
}  // namespace sorvela
