/*
 * Tests the app object's start and quit. They check the models and launch event it starts with,
 * its first window's size, and that a pending rating reaches its sidecar before the app is gone.
 * The last test checks that day-old share job folders are purged at launch. For that it moves
 * TMPDIR onto a ramfs mount so a folder's age comes from its modification time, which the helper
 * sets with utimensat.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "app/SorvelaApp.h"
#include "services/ShareService.h"
#include "services/XMPService.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

TEST(SorvelaApp, StartsWithItsModelsTheBuiltInPresetsAndTheLaunchEvent) {
    auto client = std::make_shared<test::RecordingAnalyticsClient>();
    // Set before the app is made so its launch event goes to the recording client; cleared at the
    // end so later tests do not use it.
    AnalyticsClient::setShared(client);

    SorvelaApp app;
    EXPECT_FALSE(app.presetStore().builtInCategories().isEmpty());
    EXPECT_FALSE(app.presetStore().selectedID());
    EXPECT_FALSE(app.editStore().hasPendingSave());
    EXPECT_EQ(client->events(), QStringList{"app_started"});

    QMainWindow* window = app.openMainWindow();
    EXPECT_EQ(window->windowTitle(), "Sorvela");
    EXPECT_EQ(window->size(), QSize(SorvelaApp::initialWindowWidth, SorvelaApp::initialWindowHeight));
    AnalyticsClient::setShared(nullptr);
}

// A rating given just before quitting is in the RAW's sidecar once the app is gone.
TEST(SorvelaApp, QuittingWaitsForARatingOnItsWayToTheSidecar) {
    QTemporaryDir folder;
    // 64 bytes of filler under a RAW name are enough for the library to list one item.
    test::writeFile(folder.filePath("IMG_0001.CR2"), QByteArray(64, 'r'));
    {
        SorvelaApp app;
        app.library().setSourceURL(folder.path());
        ASSERT_TRUE(test::waitUntil([&] { return app.library().visibleItems().size() == 1; }));
        app.library().setRating(*Rating::fromRawValue(4), app.library().visibleItems().front().url);
        app.library().setSourceURL(std::nullopt);
    }
    // Read only after the app's destructor has run at the end of the block above; the sidecar sits
    // beside the RAW with an .xmp extension.
    const std::optional<Rating> written =
        XMPService::rating(test::readFile(folder.filePath("IMG_0001.xmp")));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->rawValue(), 4);
}

// The system's temporary folder, moved for one test onto a RAM disk that keeps no birth
// times, so that a folder's modification time says how old it is.
class TemporaryFolderWithoutBirthTimes {
public:
    // Keeps the old TMPDIR to put back; on either failure it records a skip reason, leaves TMPDIR
    // alone and keeps mounted_ false.
    TemporaryFolderWithoutBirthTimes() : previous_(qgetenv("TMPDIR")) {
        if (!test::isRoot()) {
            skipReason_ = "mounting a RAM disk needs root";
            return;
        }
        // ramfs is mounted over parent_'s folder, which exists by now because parent_ is declared
        // first and so is built before this body runs.
        if (::mount("ramfs", QFile::encodeName(parent_.path()).constData(), "ramfs", 0,
                    "mode=0700") != 0) {
            skipReason_ = "this machine does not allow ramfs mounts";
            return;
        }
        mounted_ = true;
        qputenv("TMPDIR", QFile::encodeName(parent_.path()));
    }
    // Restores TMPDIR, then detaches the mount lazily so files still open on it do not block the
    // unmount; parent_ removes the folder underneath afterwards.
    ~TemporaryFolderWithoutBirthTimes() {
        if (mounted_) {
            qputenv("TMPDIR", previous_);
            ::umount2(QFile::encodeName(parent_.path()).constData(), MNT_DETACH);
        }
    }
    // Not copyable, since a copy would restore TMPDIR and unmount the same folder a second time.
    TemporaryFolderWithoutBirthTimes(const TemporaryFolderWithoutBirthTimes&) = delete;
    TemporaryFolderWithoutBirthTimes& operator=(const TemporaryFolderWithoutBirthTimes&) = delete;

    bool isMounted() const { return mounted_; }
    std::string skipReason() const { return skipReason_; }

private:
    QTemporaryDir parent_;
    QByteArray previous_;
    bool mounted_ = false;
    std::string skipReason_;
};

// Writes the file first, because adding it would update the folder's time. Then it sets the
// folder's access and modification times to the given moment in whole seconds.
QString makeShareJobFolder(const QDateTime& modified) {
    const QString job = ShareService::makeJobFolder();
    test::writeFile(job + "/IMG_0001.jpg", "copy");
    const struct timespec times[2] = {{modified.toSecsSinceEpoch(), 0},
                                      {modified.toSecsSinceEpoch(), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(job).constData(), times, 0);
    return job;
}

// Share folders left by earlier launches go once they are a day old; the app does not
// wait for that before it starts.
TEST(SorvelaApp, PurgesDayOldShareFoldersAtLaunch) {
    TemporaryFolderWithoutBirthTimes temporary;
    if (!temporary.isMounted()) {
        GTEST_SKIP() << temporary.skipReason();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // 25 hours is past the one-day limit; one hour is within it.
    const QString old = makeShareJobFolder(now.addSecs(-25 * 3600));
    const QString fresh = makeShareJobFolder(now.addSecs(-3600));
    // Guards that the job folders really landed on the RAM disk through TMPDIR.
    ASSERT_TRUE(ShareService::exportRoot().startsWith(QDir::tempPath()));

    SorvelaApp app;
    // Polled, since launch does not wait for the purge.
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(old); }));
    EXPECT_TRUE(QFileInfo::exists(fresh + "/IMG_0001.jpg"));
}

}  // namespace
}  // namespace sorvela
