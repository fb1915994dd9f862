/*
 * Runs the library view model against real folders in a temporary directory and against volume
 * listings supplied by the test. A source can be set directly, through a recent folder, through
 * the folder panel or through a volume. Setting one starts a background scan, which reads RAW
 * sidecar ratings, publishes the items and ends. Refreshing the volume list may restore the last
 * source or open a card's DCIM folder. Scans and listings finish asynchronously, so each test
 * waits on isScanning or on the refresh future before it checks results, and results from a stale
 * scan or listing must never publish.
 */
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <unistd.h>

#include "LibraryFixture.h"
#include "models/FileURL.h"
#include "viewmodels/LibraryPreferences.h"

namespace sorvela {
namespace {

using namespace LibraryPreferences;
using test::LibraryFixture;
using test::sidecarRated;
using test::writeFile;
using Model = LibraryViewModel;

class LibrarySources : public LibraryFixture {
protected:
    // A listing the test answers by hand, one promise per refresh.
    LibraryDesktop desktopWithListings() {
        // Each listVolumes call adds a started promise to listings_ and returns its future
        // unanswered. answer(i, …) later completes the i-th call, so a test chooses the order in
        // which answers arrive. The shared pointer keeps each promise alive after the lambda
        // returns.
        LibraryDesktop desktop = recordingDesktop();
        desktop.listVolumes = [this] {
            listings_.push_back(std::make_shared<QPromise<QList<VolumeInfo>>>());
            listings_.back()->start();
            return listings_.back()->future();
        };
        return desktop;
    }
    // A listing that always answers `volumes` at once.
    LibraryDesktop desktopListing(QList<VolumeInfo> volumes) {
        LibraryDesktop desktop = recordingDesktop();
        // The lambda reads fixedVolumes_ when it is called, not when it is made, so a test can
        // replace the list between refreshes through the shared pointer.
        desktop.listVolumes = [this] {
            QPromise<QList<VolumeInfo>> promise;
            promise.start();
            promise.addResult(*fixedVolumes_);
            promise.finish();
            return promise.future();
        };
        *fixedVolumes_ = std::move(volumes);
        return desktop;
    }
    // Delivers one listing and finishes the promise of the given call, in whatever order the test
    // calls it.
    void answer(size_t listing, const QList<VolumeInfo>& volumes) {
        listings_[listing]->addResult(volumes);
        listings_[listing]->finish();
    }
    // Waits first for the refresh future, then for up to 20 seconds for any scan the refresh
    // started.
    void refreshAndWait(Model& model) {
        QFuture<void> refresh = model.refreshVolumes();
        ASSERT_TRUE(test::waitUntil([&] { return refresh.isFinished(); }));
        ASSERT_TRUE(test::waitUntil([&] { return !model.isScanning(); }, 20000));
    }
    // A card: a removable volume whose photos are in "DCIM".
    VolumeInfo card(const QString& name) {
        // A removable volume with an empty DCIM folder inside, which is the folder the model opens
        // for a card.
        VolumeInfo volume{folder(name), name, true, {}, {}};
        QDir().mkpath(volume.url + "/DCIM");
        return volume;
    }

    std::vector<std::shared_ptr<QPromise<QList<VolumeInfo>>>> listings_;
    std::shared_ptr<QList<VolumeInfo>> fixedVolumes_ = std::make_shared<QList<VolumeInfo>>();
};

TEST_F(LibrarySources, ScanReadsRatingsOfRawShotsFromTheirSidecarsBeforeListingPhotos) {
    const QString shots = folder("card/DCIM/100CANON");
    writeFile(shots + "/IMG_0001.CR3", "raw");
    writeFile(shots + "/IMG_0001.JPG", "jpeg");
    writeFile(shots + "/IMG_0001.xmp", sidecarRated(4));
    writeFile(shots + "/IMG_0002.NEF", "raw");
    writeFile(shots + "/IMG_0002.xmp", sidecarRated(0));
    writeFile(shots + "/IMG_0003.ARW", "raw");  // no sidecar
    writeFile(shots + "/DSC_0005.JPG", "jpeg");
    writeFile(shots + "/DSC_0005.xmp", sidecarRated(5));  // a JPEG-only shot: not read
    Model& model = makeModel();

    QStringList order;
    QObject::connect(&model, &Model::ratingsChanged, [&] { order << "ratings"; });
    QObject::connect(&model, &Model::itemsChanged, [&] { order << "items"; });
    QObject::connect(&model, &Model::isScanningChanged,
                     [&] { order << (model.isScanning() ? "scanning" : "scanned"); });
    openAndWait(model, path("card/DCIM"));

    // Signals come in this order: the scan starts, then the ratings arrive, then the items, then
    // the scan ends, so whoever reacts to the items already finds their ratings.
    EXPECT_EQ(order, (QStringList{"scanning", "ratings", "items", "scanned"}));
    EXPECT_EQ(model.items().size(), 5);
    // Only IMG_0001's sidecar is in the map. IMG_0002's zero rating stores no entry, IMG_0003 has
    // no sidecar, and DSC_0005 is a JPEG-only shot whose sidecar is not read, so its rating reads
    // as 0.
    EXPECT_EQ(model.ratings(),
              (QHash<QString, Rating>{{shots + "/IMG_0001.xmp", *Rating::fromRawValue(4)}}));
    EXPECT_EQ(model.rating(shots + "/IMG_0001.JPG").rawValue(), 4);
    EXPECT_EQ(model.rating(shots + "/DSC_0005.JPG").rawValue(), 0);
    // Sidecar keys: every RAW shot, whether or not its sidecar exists; a JPEG beside a
    // RAW file shares it.
    for (const char* name : {"IMG_0001.CR3", "IMG_0001.JPG", "IMG_0002.NEF", "IMG_0003.ARW"}) {
        EXPECT_TRUE(model.ratingStorage(shots + "/" + name).isSidecar()) << name;
    }
    // A RAW file's sidecar path is its own path with the extension replaced by .xmp, even when
    // that file doesn't exist.
    EXPECT_EQ(model.ratingStorage(shots + "/IMG_0003.ARW").sidecarURL(), shots + "/IMG_0003.xmp");
    EXPECT_FALSE(model.ratingStorage(shots + "/DSC_0005.JPG").isSidecar());
    EXPECT_EQ(model.visibleItems().size(), 5);
    EXPECT_EQ(model.focusedID(), model.visibleItems().first().url);
    // A scanned source is recorded as the last source in the user defaults.
    EXPECT_EQ(defaults_->stringValue(lastSourceKey), path("card/DCIM"));
}

TEST_F(LibrarySources, ABigCardGetsEveryRatingWhenItsSidecarsAreReadInParts) {
    constexpr int shots = 2500;  // more sidecars than one reading task takes
    QHash<QString, Rating> expected;
    for (int i = 0; i < shots; ++i) {
        // The shots are spread over five folders of 500 each, e.g. shot 1234 goes to
        // big/2/DSC_1234.
        const QString base = path(QString("big/%1/DSC_%2").arg(i / 500).arg(i));
        writeFile(base + ".NEF", "raw");
        // Stars cycle from 0 to 5; only nonzero ratings are expected in the map, since a zero
        // rating stores no entry.
        const int stars = i % 6;
        writeFile(base + ".xmp", sidecarRated(stars));
        if (stars > 0) {
            expected.insert(base + ".xmp", *Rating::fromRawValue(stars));
        }
    }
    Model& model = makeModel();
    openAndWait(model, path("big"));
    EXPECT_EQ(model.items().size(), shots);
    EXPECT_EQ(model.ratings(), expected);
}

// Files whose names are not valid UTF-8 cannot be opened, copied or deleted; the scan
// leaves them out of the photos and says which they are, so that none passes unnoticed
// (a photographer who copies everything and formats the card would lose them).
TEST_F(LibrarySources, AScanSaysWhichFilesItLeftOutForTheirNames) {
    // encodeName gives the folder's bytes, so the file can be written under a name holding a byte
    // that is not valid UTF-8.
    const QByteArray one = QFile::encodeName(folder("one"));
    test::writeNativeFile(one + "/IMG_\xE9.JPG", "jpeg");
    writeFile(path("one/IMG_0001.JPG"), "jpeg");
    const QByteArray many = QFile::encodeName(folder("many"));
    for (int i = 0; i < 12; ++i) {
        test::writeNativeFile(many + "/DSC_\xE9" + QByteArray::number(i) + ".NEF", "raw");
    }
    writeFile(path("fine/IMG_0002.JPG"), "jpeg");
    Model& model = makeModel();

    openAndWait(model, path("one"));
    ASSERT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.items().first().url, path("one/IMG_0001.JPG"));
    // The name is shown with a replacement character where the invalid byte was, and a single file
    // gets the singular wording.
    EXPECT_EQ(model.leftOutFilesMessage(),
              QString::fromUtf8("This file is not shown: its name is not valid UTF-8 text, so it "
                                "can't be opened, copied or deleted here. Rename it with a file "
                                "manager to work with it here.\n\nIMG_\uFFFD.JPG"));

    openAndWait(model, path("many"));
    EXPECT_TRUE(model.items().isEmpty());
    ASSERT_TRUE(model.leftOutFilesMessage());
    const QStringList lines = model.leftOutFilesMessage()->split(u'\n');
    EXPECT_TRUE(lines.first().startsWith("These 12 files are not shown: their names"));
    // The message is a first line, a blank line, ten names and a line for the two not listed, so
    // 12 files make 13 lines.
    ASSERT_EQ(lines.size(), 2 + 10 + 1);
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("DSC_\uFFFD")));
    EXPECT_EQ(lines.last(), "and 2 more");

    // Read and dismissed, or a source without such files: nothing to say.
    model.setLeftOutFilesMessage(std::nullopt);
    openAndWait(model, path("fine"));
    // After a dismissed message, a scan that leaves nothing out brings no new message.
    EXPECT_FALSE(model.leftOutFilesMessage());
}

TEST_F(LibrarySources, OnlyTheNewestOfTwoQuickSourceChangesPublishes) {
    // Three hundred files give the first scan work to do while the second source is being set.
    for (int i = 0; i < 300; ++i) {
        writeFile(path(QString("first/IMG_%1.CR3").arg(i)), "raw");
    }
    writeFile(path("second/A.JPG"), "jpeg");
    writeFile(path("second/B.JPG"), "jpeg");
    Model& model = makeModel();
    bool sawFirst = false;
    // Records whether any item list ever published held a photo from the first source.
    QObject::connect(&model, &Model::itemsChanged, [&] {
        for (const PhotoItem& item : model.items()) {
            sawFirst = sawFirst || item.url.contains("/first/");
        }
    });

    // With no wait between the two calls, only the second source's scan may publish.
    model.setSourceURL(path("first"));
    model.setSourceURL(path("second"));
    ASSERT_TRUE(test::waitUntil([&] { return !model.isScanning(); }, 20000));
    // Give the cancelled scan every chance to publish late.
    test::waitUntil([] { return false; }, 300);

    EXPECT_FALSE(sawFirst);
    EXPECT_EQ(test::fileNames(model.items()), (QStringList{"A.JPG", "B.JPG"}));
    EXPECT_FALSE(model.isScanning());
}

TEST_F(LibrarySources, ObserversOfANewScanSeeItsFileTypesAlready) {
    writeFile(path("one/A.JPG"), "a");
    writeFile(path("two/B.JPG"), "b");
    writeFile(path("two/C.CR3"), "c");
    writeFile(path("two/D.MOV"), "d");
    Model& model = makeModel();
    openAndWait(model, path("one"));
    // The filter bar counts file types the moment the list changes.
    QList<QList<Model::ExtensionCount>> seen;
    // Connected only after the first source is open, so only the second scan's signals are
    // recorded; the counts read inside the handler must already describe the new items.
    QObject::connect(&model, &Model::itemsChanged, [&] { seen << model.extensionCounts(); });
    openAndWait(model, path("two"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), (QList<Model::ExtensionCount>{{"CR3", 1}, {"JPG", 1}, {"MOV", 1}}));
}

TEST_F(LibrarySources, ANewSourceResetsTheBrowsingStateButKeepsTypeFilterAndOrder) {
    writeFile(path("one/A.JPG"), "a");
    writeFile(path("one/B.MOV"), "b");
    writeFile(path("two/C.JPG"), "c");
    Model& model = makeModel();
    openAndWait(model, path("one"));
    model.setCheckedIDs({path("one/A.JPG")});
    model.setShowsOnlyChecked(true);
    model.setRatingFilter(Model::RatingFilter::unrated());
    model.setViewMode(Model::ViewMode::loupe);
    model.setSortOrder(Model::SortOrder::name);
    model.setHiddenExtensions({"MOV"});
    model.setSearchText("A");

    // The same source again: no scan, the search text stays.
    QSignalSpy scanning(&model, &Model::isScanningChanged);
    model.setSourceURL(path("one"));
    EXPECT_EQ(scanning.count(), 0);
    EXPECT_EQ(model.searchText(), "A");

    // A different source clears the search, the marks, marked-only, the rating filter and the
    // loupe. It keeps the sort order and the hidden types, and it focuses the new list's first
    // photo.
    openAndWait(model, path("two"));
    EXPECT_EQ(model.searchText(), "");
    EXPECT_TRUE(model.checkedIDs().isEmpty());
    EXPECT_FALSE(model.showsOnlyChecked());
    EXPECT_EQ(model.ratingFilter(), std::nullopt);
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);
    EXPECT_EQ(model.sortOrder(), Model::SortOrder::name);
    EXPECT_EQ(model.hiddenExtensions(), QSet<QString>{"MOV"});
    EXPECT_EQ(model.focusedID(), path("two/C.JPG"));

    // No source: everything empties, the last source stays recorded.
    model.setSourceURL(std::nullopt);
    EXPECT_FALSE(model.isScanning());
    EXPECT_TRUE(model.items().isEmpty());
    EXPECT_TRUE(model.visibleItems().isEmpty());
    EXPECT_EQ(model.focusedID(), std::nullopt);
    EXPECT_EQ(defaults_->stringValue(lastSourceKey), path("two"));
}

TEST_F(LibrarySources, RecentFoldersKeepSixNewestFirstWithoutVolumeRoots) {
    Model& model = makeModel();
    const VolumeInfo cardVolume = card("CARD");
    const VolumeInfo plainVolume{folder("DRIVE"), "DRIVE", false, {}, {}};
    model.setVolumes({cardVolume, plainVolume});

    for (int i = 1; i <= 7; ++i) {
        model.openRecentFolder(folder(QString("f%1").arg(i)));
    }
    QStringList expected;
    for (int i = 7; i >= 2; --i) {
        expected << path(QString("f%1").arg(i));
    }
    EXPECT_EQ(model.recentFolders(), expected);  // the seventh pushed out f1

    // Reopening moves a folder to the front without a second entry; reopening the
    // current source starts no scan.
    QSignalSpy scanning(&model, &Model::isScanningChanged);
    // The trailing slash is dropped before comparing, so this is the current source: no duplicate
    // entry is added and no scan starts.
    model.openRecentFolder(path("f7") + "/");
    EXPECT_EQ(model.recentFolders().first(), path("f7"));
    EXPECT_EQ(scanning.count(), 0);
    model.openRecentFolder(path("f4"));
    EXPECT_EQ(model.recentFolders().first(), path("f4"));
    EXPECT_EQ(model.recentFolders().size(), 6);
    EXPECT_EQ(model.sourceURL(), path("f4"));

    // Volume roots and a card's photo folder are listed as volumes, never as recents.
    const QStringList before = model.recentFolders();
    // Each of these becomes the source but leaves the recent list, and its stored copy, unchanged.
    for (const QString& source : {cardVolume.url, cardVolume.url + "/DCIM", plainVolume.url}) {
        model.openRecentFolder(source);
        EXPECT_EQ(model.sourceURL(), source);
        EXPECT_EQ(model.recentFolders(), before) << source.toStdString();
    }
    EXPECT_EQ(defaults_->stringListValue(recentFoldersKey), before);

    // A missing folder is hidden but kept; removing drops it.
    QDir(path("f5")).removeRecursively();
    // f5 is gone from disk: the available list leaves it out, but the stored list still holds it.
    EXPECT_FALSE(model.availableRecentFolders().contains(path("f5")));
    EXPECT_TRUE(model.recentFolders().contains(path("f5")));
    // Removing an entry drops it both from the model and from the user defaults.
    model.removeRecentFolder(path("f6"));
    EXPECT_FALSE(model.recentFolders().contains(path("f6")));
    EXPECT_FALSE(defaults_->stringListValue(recentFoldersKey)->contains(path("f6")));
}

TEST_F(LibrarySources, ChooseFolderStartsInTheSourceOrTheMediaFolderAndOpensTheAnswer) {
    Model& model = makeModel();
    // The recording desktop has no answer yet, so the panel counts as cancelled; it still opened
    // in the default browse folder, and no source is set.
    model.chooseFolder();  // cancelled
    ASSERT_EQ(record_->folderPanelStarts.size(), 1);
    EXPECT_EQ(record_->folderPanelStarts.first(), Model::defaultBrowseFolder());
    EXPECT_EQ(model.sourceURL(), std::nullopt);
    const QString media = Model::defaultBrowseFolder();
    EXPECT_TRUE(media.startsWith("/media/") || media.startsWith("/run/media/") ||
                media == QDir::homePath())
        << media.toStdString();

    record_->folderPanelAnswer = folder("picked");
    // A chosen folder becomes the source and the first recent folder, and the next panel opens
    // there.
    model.chooseFolder();
    EXPECT_EQ(model.sourceURL(), path("picked"));
    EXPECT_EQ(model.recentFolders(), QStringList{path("picked")});
    model.chooseFolder();
    EXPECT_EQ(record_->folderPanelStarts.last(), path("picked"));
}

TEST_F(LibrarySources, SelectedVolumeIsTheDeepestListedVolumeHoldingTheSource) {
    Model& model = makeModel();
    const VolumeInfo root{"/", "Root", false, {}, {}};
    const VolumeInfo cardVolume{"/Volumes/CARD", "CARD", true, {}, {}};
    struct Case {
        QList<VolumeInfo> volumes;
        QString source;
        std::optional<QString> expected;
    };
    // The source goes to the listed volume with the longest matching path, whatever the list
    // order, so /Volumes/CARD beats / for a path inside the card. Matching uses whole path
    // components, so /Volumes/CARDS falls under / and not under the card.
    const Case cases[] = {
        {{root, cardVolume}, "/Volumes/CARD/DCIM/100CANON", "/Volumes/CARD"},
        {{cardVolume, root}, "/Volumes/CARD/DCIM/100CANON", "/Volumes/CARD"},
        {{root, cardVolume}, "/Users/me/Pictures", "/"},
        {{cardVolume}, "/Users/me/Pictures", std::nullopt},
        {{root, cardVolume}, "/Volumes/CARDS/DCIM", "/"},  // whole components only
    };
    for (const Case& c : cases) {
        model.setVolumes(c.volumes);
        model.setSourceURL(c.source);
        EXPECT_EQ(model.selectedVolumeID(), c.expected) << c.source.toStdString();
    }
    model.setSourceURL(std::nullopt);
    EXPECT_EQ(model.selectedVolumeID(), std::nullopt);
}

TEST_F(LibrarySources, SelectVolumeOpensAListedVolumesPhotoFolder) {
    Model& model = makeModel();
    const VolumeInfo cardVolume = card("CARD");
    const VolumeInfo drive{folder("DRIVE"), "DRIVE", false, {}, {}};
    model.setVolumes({cardVolume, drive});

    // An absent or unlisted volume changes nothing; a removable volume opens at its DCIM folder,
    // and a fixed drive opens at its root.
    model.selectVolume(std::nullopt);
    model.selectVolume(QStringLiteral("/not/listed"));
    EXPECT_EQ(model.sourceURL(), std::nullopt);
    model.selectVolume(cardVolume.url);
    EXPECT_EQ(model.sourceURL(), cardVolume.url + "/DCIM");
    model.selectVolume(drive.url);
    EXPECT_EQ(model.sourceURL(), drive.url);
}

TEST_F(LibrarySources, LastSourceIsRestoredOnlyByTheFirstRefreshAndNeverOverACard) {
    writeFile(path("last/A.JPG"), "a");
    // Stored before the model is made, so that the first refresh finds it.
    defaults_->setValue(lastSourceKey, path("last"));
    {
        Model& model = makeModel(desktopListing({VolumeInfo{"/", "Root", false, {}, {}}}));
        refreshAndWait(model);
        EXPECT_EQ(model.sourceURL(), path("last"));
        EXPECT_EQ(test::fileNames(model.items()), QStringList{"A.JPG"});
        EXPECT_TRUE(model.recentFolders().isEmpty());  // restoring records nothing
        model.setSourceURL(std::nullopt);
        refreshAndWait(model);
        EXPECT_EQ(model.sourceURL(), std::nullopt);  // only the first refresh restores
    }
    {
        // A card at launch wins, and the last source is not consulted after it is gone.
        const VolumeInfo cardVolume = card("CARD");
        // A card in the first listing is opened instead of the stored last source.
        Model& model =
            makeModel(desktopListing({cardVolume, VolumeInfo{"/", "Root", false, {}, {}}}));
        refreshAndWait(model);
        EXPECT_EQ(model.sourceURL(), cardVolume.url + "/DCIM");
        *fixedVolumes_ = {VolumeInfo{"/", "Root", false, {}, {}}};
        model.setSourceURL(std::nullopt);
        refreshAndWait(model);
        EXPECT_EQ(model.sourceURL(), std::nullopt);
    }
    {
        // A last source that no longer exists restores nothing and stays recorded.
        defaults_->setValue(lastSourceKey, path("gone"));
        // An empty listing and a last source that no longer exists: nothing opens, and the stored
        // value is left as it was.
        Model& model = makeModel(desktopListing({}));
        refreshAndWait(model);
        EXPECT_EQ(model.sourceURL(), std::nullopt);
        EXPECT_EQ(defaults_->stringValue(lastSourceKey), path("gone"));
    }
}

TEST_F(LibrarySources, LaterRefreshesOpenTheFirstCardWhenThereIsNoSource) {
    // The first refresh lists no volumes, and this test's fresh defaults hold no last source, so
    // nothing opens.
    Model& model = makeModel(desktopListing({}));
    refreshAndWait(model);
    EXPECT_EQ(model.sourceURL(), std::nullopt);
    const VolumeInfo first = card("A_CARD");
    const VolumeInfo second = card("B_CARD");
    *fixedVolumes_ = {first, second};
    // Two cards appear in the second refresh, and the first one listed opens at its DCIM folder.
    refreshAndWait(model);
    EXPECT_EQ(model.sourceURL(), first.url + "/DCIM");
}

TEST_F(LibrarySources, AnOlderVolumeListingArrivingLateIsDropped) {
    Model& model = makeModel(desktopWithListings());
    const VolumeInfo root{"/", "Root", false, {}, {}};
    const VolumeInfo pulled{"/media/user/OLD", "OLD", false, {}, {}};

    // Two refreshes are made before either listing answers; listings_[0] belongs to the older one
    // and listings_[1] to the newer one.
    QFuture<void> older = model.refreshVolumes();
    QFuture<void> newer = model.refreshVolumes();
    ASSERT_EQ(listings_.size(), 2u);
    answer(1, {root});
    ASSERT_TRUE(test::waitUntil([&] { return newer.isFinished(); }));
    EXPECT_EQ(model.volumes(), QList<VolumeInfo>{root});

    // The first listing was taken before the drive went; it must not bring it back.
    answer(0, {pulled, root});
    ASSERT_TRUE(test::waitUntil([&] { return older.isFinished(); }));
    // The older answer, which still lists the pulled drive, arrives after the newer one was
    // applied and is discarded.
    EXPECT_EQ(model.volumes(), QList<VolumeInfo>{root});

    // Answers in order are all applied.
    QFuture<void> third = model.refreshVolumes();
    // A single refresh answered on its own replaces the list, the drive included.
    answer(2, {pulled, root});
    ASSERT_TRUE(test::waitUntil([&] { return third.isFinished(); }));
    EXPECT_EQ(model.volumes(), (QList<VolumeInfo>{pulled, root}));
}

TEST_F(LibrarySources, ACardMountedUnderTheMediaFolderOpensAtLaunch) {
    // Mounting needs root, so without it the test is skipped instead of failed.
    if (!test::isRoot()) {
        GTEST_SKIP() << "mounting a tmpfs card needs root";
    }
    // The process id makes the mount point unique to this run.
    const QString mountPoint = QString("/media/sorvela-test-%1").arg(getpid());
    QDir().mkpath(mountPoint);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", mountPoint}) != 0) {
        QDir().rmdir(mountPoint);
        GTEST_SKIP() << "this machine does not allow tmpfs mounts";
    }
    // Declared right after a successful mount, so that every later exit, including skips and
    // failed assertions that return early, unmounts the volume and removes the mount point.
    struct Unmount {
        QString path;
        ~Unmount() {
            QProcess::execute("umount", {path});
            QDir().rmdir(path);
        }
    } unmount{mountPoint};
    writeFile(mountPoint + "/DCIM/100TEST/IMG_0001.JPG", "jpeg");
    writeFile(path("last/A.JPG"), "a");
    defaults_->setValue(lastSourceKey, path("last"));

    // There is no fake listing here: the model lists the machine's real volumes, and the tmpfs
    // under /media must appear among them as removable.
    Model& model = makeModel();  // the machine's real volume list
    refreshAndWait(model);
    const auto firstCard = std::find_if(model.volumes().cbegin(), model.volumes().cend(),
                                        [](const VolumeInfo& v) { return v.isRemovable; });
    ASSERT_NE(firstCard, model.volumes().cend());
    // If another removable volume is listed first, it would be opened instead and the checks below
    // could not hold, so the test is skipped.
    if (firstCard->url != mountPoint) {
        GTEST_SKIP() << "another card is mounted first: " << firstCard->url.toStdString();
    }
    EXPECT_EQ(model.sourceURL(), mountPoint + "/DCIM");
    EXPECT_EQ(test::fileNames(model.items()), QStringList{"IMG_0001.JPG"});
    EXPECT_EQ(model.selectedVolumeID(), mountPoint);
}

}  // namespace
}  // namespace sorvela
