/*
 * Exercises deleting photos through the library with the real Trash, checking where each file ends
 * up: the home Trash, a card's own trash folder, or erased outright. SetUp points HOME at a folder
 * of the test's own, so Trash::homeTrashFolder resolves there, and TearDown puts it back after the
 * fixture's own teardown. The open helper writes the files, opens the folder and refreshes volumes
 * so the model knows whether the source is on a card; confirmAndWait then confirms and polls until
 * the file leaves the list or an error is set. Tests cover RAW and JPEG pairs with their sidecar,
 * refusals while a copy runs, the card erase setting and partly failing deletions.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/Trash.h"
#include "support/LibraryJobs.h"
#include "support/TemporaryMount.h"

namespace sorvela {
namespace {

using test::stars;

// Deletions with the real Trash, in a home folder of the test's own.
class DeletionTest : public test::LibraryJobsFixture {
protected:
    void SetUp() override {
        LibraryJobsFixture::SetUp();
        // The old value is saved before HOME moves to the test's folder, so Trash lookups land
        // under home while the test runs.
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", folder("home").toUtf8());
    }
    void TearDown() override {
        // The base teardown runs before HOME is restored, so whatever it does still sees the
        // test's home.
        LibraryJobsFixture::TearDown();
        qputenv("HOME", savedHome_);
    }

    // Writes the files into `source`, opens it and lists the volumes.
    LibraryViewModel& open(const QString& source,
                           const QList<std::pair<QString, QByteArray>>& files) {
        for (const auto& [name, bytes] : files) {
            test::writeFile(source + "/" + name, bytes);
        }
        LibraryViewModel& model = makeJobsModel();
        openAndWait(model, source);
        // Volumes are refreshed so card tests can check selectedVolumeID; a failed wait is
        // reported but the model is still returned.
        const QFuture<void> listing = model.refreshVolumes();
        EXPECT_TRUE(test::waitUntil([&] { return listing.isFinished(); }));
        return model;
    }

    static PhotoItem item(const LibraryViewModel& model, const QString& name) {
        for (const PhotoItem& photo : model.items()) {
            // Matches on a leading slash, so A.JPG cannot match XA.JPG; the first match wins.
            if (photo.url.endsWith("/" + name)) {
                return photo;
            }
        }
        // A missing name fails the test without stopping it, and an empty item is returned.
        ADD_FAILURE() << "not scanned: " << name.toStdString();
        return {};
    }

    static bool isListed(const LibraryViewModel& model, const QString& name) {
        const QStringList names = test::fileNames(model.items());
        return names.contains(name);
    }

    // Confirms and waits until `gone` has left the library (or a failure was reported).
    static void confirmAndWait(LibraryViewModel& model, const QString& gone) {
        model.confirmDeletion();
        // The pending deletion must clear right after confirming, before the deletion itself
        // finishes.
        EXPECT_EQ(model.pendingDeletion(), std::nullopt) << "the sheet closes at once";
        // Ends on either outcome, so a failing deletion does not have to wait out the timeout.
        EXPECT_TRUE(test::waitUntil(
            [&] { return !isListed(model, gone) || model.deleteError().has_value(); }));
    }

    // Resolves from HOME, which SetUp moved into the test's folder.
    QString homeTrash() const { return Trash::homeTrashFolder(); }

    QByteArray savedHome_;
};

TEST_F(DeletionTest, ARawFileAloneKeepsTheShotsSidecarAndBothFilesTakeIt) {
    const QString source = folder("photos");
    LibraryViewModel& model = open(source, {{"IMG_1.CR3", "raw1"},
                                            {"IMG_1.JPG", "jpeg1"},
                                            {"IMG_1.xmp", test::sidecarRated(3)},
                                            {"IMG_2.CR3", "raw2"},
                                            {"IMG_2.JPG", "jpeg2"},
                                            {"IMG_2.xmp", test::sidecarRated(4)}});
    // Guards that the Trash really resolves inside the test's home before anything is trashed.
    ASSERT_TRUE(homeTrash().startsWith(path("home")));
    ASSERT_EQ(model.rating(source + "/IMG_1.JPG"), stars(3));

    // Only the RAW file is requested: the JPEG is offered as its pair, but with deletesPairedFiles
    // off it stays and keeps the shared sidecar with its 3 stars.
    model.requestDelete({item(model, "IMG_1.CR3")});
    ASSERT_TRUE(model.pendingDeletion());
    EXPECT_EQ(test::fileNames(model.pairedFiles(*model.pendingDeletion())),
              QStringList{"IMG_1.JPG"});
    EXPECT_FALSE(model.deletesPermanently());
    confirmAndWait(model, "IMG_1.CR3");

    EXPECT_TRUE(QFile::exists(source + "/IMG_1.xmp"));
    EXPECT_EQ(model.rating(source + "/IMG_1.JPG"), stars(3));
    EXPECT_TRUE(model.ratingStorage(source + "/IMG_1.JPG").isSidecar());
    EXPECT_EQ(test::readFile(homeTrash() + "/files/IMG_1.CR3"), "raw1");
    // The trashinfo records the original path, matched as a whole line.
    EXPECT_TRUE(test::readFile(homeTrash() + "/info/IMG_1.CR3.trashinfo")
                    .contains("\nPath=" + QFile::encodeName(source) + "/IMG_1.CR3\n"));

    // With pairing on, deleting IMG_2.CR3 takes IMG_2.JPG too; no file of the shot is left, so its
    // sidecar also goes to the Trash and only IMG_1.JPG stays listed.
    model.setDeletesPairedFiles(true);
    model.requestDelete({item(model, "IMG_2.CR3")});
    confirmAndWait(model, "IMG_2.CR3");

    EXPECT_EQ(test::fileNames(model.items()), QStringList{"IMG_1.JPG"});
    EXPECT_FALSE(QFile::exists(source + "/IMG_2.xmp"));
    EXPECT_TRUE(QFile::exists(homeTrash() + "/files/IMG_2.JPG"));
    EXPECT_TRUE(QFile::exists(homeTrash() + "/files/IMG_2.xmp")) << "the sidecar went with it";
    // The deleted shot's rating reads as empty and no longer comes from a sidecar.
    EXPECT_EQ(model.rating(source + "/IMG_2.CR3"), Rating());
    EXPECT_FALSE(model.ratingStorage(source + "/IMG_2.CR3").isSidecar());
    EXPECT_EQ(model.deleteError(), std::nullopt);
}

TEST_F(DeletionTest, ASidecarStaysWhileAnotherFileOfTheShotRemains) {
    // The scan does not list TIFF files, but the shot still has one: its sidecar stays.
    const QString source = folder("photos");
    LibraryViewModel& model =
        open(source,
             {{"IMG_3.CR3", "raw"}, {"img_3.tif", "tiff"}, {"IMG_3.xmp", test::sidecarRated(2)}});
    model.requestDelete({item(model, "IMG_3.CR3")});
    confirmAndWait(model, "IMG_3.CR3");

    EXPECT_FALSE(QFile::exists(source + "/IMG_3.CR3"));
    EXPECT_EQ(test::readFile(source + "/IMG_3.xmp"), test::sidecarRated(2));
}

TEST_F(DeletionTest, NothingIsDeletedWhileACopyRuns) {
    const QString source = folder("photos");
    LibraryViewModel& model = open(source, {{"A.JPG", "a"}, {"B.JPG", "b"}});
    const QString copyRunning =
        "A copy is in progress. Wait for it to finish, or cancel it, before deleting.";

    // A running state with empty progress set directly on the model is enough to refuse a request.
    model.setCopyState(LibraryViewModel::CopyState::running({}));
    model.requestDelete({item(model, "A.JPG")});
    EXPECT_EQ(model.pendingDeletion(), std::nullopt);
    EXPECT_EQ(model.deleteError(), copyRunning);

    // A copy that starts while the confirmation is open refuses the confirmation too.
    model.setDeleteError(std::nullopt);
    model.setCopyState(LibraryViewModel::CopyState::idle());
    model.requestDelete({item(model, "B.JPG")});
    ASSERT_TRUE(model.pendingDeletion());
    model.setCopyState(LibraryViewModel::CopyState::running({}));
    model.confirmDeletion();
    EXPECT_EQ(model.deleteError(), copyRunning);
    // The condition is never true, so this just waits a fixed while for any deletion that might
    // still start before checking that B is still there.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(QFile::exists(source + "/B.JPG"));
    EXPECT_TRUE(isListed(model, "B.JPG"));
}

TEST_F(DeletionTest, ANewSourceClosesTheConfirmationAndTheExportOptions) {
    const QString source = folder("photos");
    LibraryViewModel& model = open(source, {{"A.JPG", "a"}});
    model.requestDelete({item(model, "A.JPG")});
    model.setCopyState(LibraryViewModel::CopyState::configuringExport());

    // Opening another source drops the open confirmation and leaves export configuration, without
    // deleting anything.
    openAndWait(model, folder("other"));

    EXPECT_EQ(model.pendingDeletion(), std::nullopt);
    EXPECT_TRUE(model.copyState().isIdle());
    EXPECT_TRUE(QFile::exists(source + "/A.JPG"));
}

TEST_F(DeletionTest, OnACardFilesAreErasedOrTrashedIntoTheCardsTrashAsTheSettingSays) {
    // erasesAtRequest is the setting when the delete is requested, erasesAtConfirm the value
    // written before confirming, and erased the expected outcome.
    struct Case {
        const char* what;
        std::optional<bool> erasesAtRequest;
        std::optional<bool> erasesAtConfirm;
        bool erased;
    };
    // An absent setting erases; the third case checks that a change after asking does not alter
    // the choice made when asked.
    const Case cases[] = {
        {"setting absent", std::nullopt, std::nullopt, true},
        {"setting off", false, false, false},
        {"decided when asked, not when confirmed", false, true, false},
    };
    for (const Case& c : cases) {
        // A fresh card each round, so every round starts with an empty card trash.
        test::TemporaryMount card("EOS_DIGITAL");
        SORVELA_REQUIRE_MOUNT(card);
        const QString photos = card.filePath("DCIM");
        if (c.erasesAtRequest) {
            defaults_->setValue("cardDeleteErases", *c.erasesAtRequest);
        } else {
            defaults_->remove("cardDeleteErases");
        }
        LibraryViewModel& model = open(photos, {{"IMG_0001.JPG", "jpeg"}});
        ASSERT_EQ(model.selectedVolumeID(), card.path()) << c.what;

        model.requestDelete({item(model, "IMG_0001.JPG")});
        EXPECT_EQ(model.deletesPermanently(), c.erased) << c.what;
        if (c.erasesAtConfirm) {
            defaults_->setValue("cardDeleteErases", *c.erasesAtConfirm);
        }
        EXPECT_EQ(model.deletesPermanently(), c.erased) << c.what;
        confirmAndWait(model, "IMG_0001.JPG");

        // The card's own trash folder is named after the effective user ID.
        const QString cardTrash = card.filePath(".Trash-" + QString::number(::geteuid()));
        EXPECT_FALSE(QFile::exists(photos + "/IMG_0001.JPG")) << c.what;
        EXPECT_EQ(QFile::exists(cardTrash + "/files/IMG_0001.JPG"), !c.erased) << c.what;
        EXPECT_EQ(QFile::exists(cardTrash + "/info/IMG_0001.JPG.trashinfo"), !c.erased) << c.what;
        EXPECT_FALSE(QFile::exists(homeTrash() + "/files/IMG_0001.JPG")) << c.what;
        // Drops this round's model before the card's mount is torn down at the end of the loop
        // body.
        model_.reset();
    }
}

TEST_F(DeletionTest, ADeletionOfFilesOnACardAndElsewhereGoesWhollyToTheTrash) {
    test::TemporaryMount card("EOS_DIGITAL");
    SORVELA_REQUIRE_MOUNT(card);
    const QString photos = card.filePath("DCIM");
    test::writeFile(path("desk/IMG_0002.JPG"), "kept safe");
    LibraryViewModel& model = open(photos, {{"IMG_0001.JPG", "jpeg"}});
    const PhotoItem elsewhere = test::photo(path("desk/IMG_0002.JPG"), 9);

    // The first file alone is on the card.
    model.requestDelete({item(model, "IMG_0001.JPG"), elsewhere});
    EXPECT_FALSE(model.deletesPermanently());
    confirmAndWait(model, "IMG_0001.JPG");
    // The file off the card was never listed, so the test waits on the file itself.
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(elsewhere.url); }));

    EXPECT_TRUE(QFile::exists(homeTrash() + "/files/IMG_0002.JPG"));
    const QString cardTrash = card.filePath(".Trash-" + QString::number(::geteuid()));
    EXPECT_TRUE(QFile::exists(cardTrash + "/files/IMG_0001.JPG"));
    EXPECT_EQ(model.deleteError(), std::nullopt);
}

TEST_F(DeletionTest, FilesThatCannotBeDeletedStayListedAndMarked) {
    test::TemporaryMount card("CARD");
    SORVELA_REQUIRE_MOUNT(card);
    const QString photos = card.filePath("DCIM");
    // A second mount inside DCIM is made read-only, so A and C fail while B on the writable card
    // is erased.
    ASSERT_TRUE(card.mountInside("DCIM/LOCKED"));
    test::writeFile(photos + "/LOCKED/A.JPG", "a");
    test::writeFile(photos + "/LOCKED/C.JPG", "c");
    ASSERT_TRUE(test::TemporaryMount::remountReadOnly(photos + "/LOCKED"));
    LibraryViewModel& model = open(photos, {{"B.JPG", "b"}});
    model.setCheckedIDs(
        {item(model, "A.JPG").url, item(model, "B.JPG").url, item(model, "C.JPG").url});

    model.requestDelete({item(model, "A.JPG"), item(model, "B.JPG"), item(model, "C.JPG")});
    EXPECT_TRUE(model.deletesPermanently());
    confirmAndWait(model, "B.JPG");

    EXPECT_TRUE(test::waitUntil([&] { return model.deleteError().has_value(); }));
    // The message names the first failure and counts the rest: two failed, so "and 1 more".
    EXPECT_EQ(model.deleteError(), "Couldn't delete A.JPG (and 1 more): Read-only file system");
    EXPECT_EQ(test::fileNames(model.items()).size(), 2);
    EXPECT_TRUE(isListed(model, "A.JPG") && isListed(model, "C.JPG"));
    // Files that could not be deleted stay checked, while B's mark goes with the file.
    EXPECT_EQ(model.checkedIDs(),
              QSet<QString>({item(model, "A.JPG").url, item(model, "C.JPG").url}));
    EXPECT_FALSE(QFile::exists(photos + "/B.JPG"));
}

}  // namespace
}  // namespace sorvela
