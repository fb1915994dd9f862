/*
 * Checks Trash::moveToTrash, which moves a file into a freedesktop-style trash and returns its new
 * path, or returns nothing and sets a reason. Ordinary files go into the home trash, found through
 * HOME, which the fixture points at a temporary folder for each test. Files on a separate mount go
 * into that mount's own trash: a shared .Trash only when it has the sticky bit, otherwise a
 * per-user .Trash-uid. Each trashed file gets a .trashinfo with its original path, and clashing
 * names get a number.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Trash.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Points the home folder, and with it the home trash, at a temporary folder.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME is saved before it is changed and restored in TearDown, so later tests and the real
        // home trash are untouched.
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
    }
    void TearDown() override { qputenv("HOME", savedHome_); }

    // Per-user trash folders on a mount are named by the effective user ID.
    static QString uid() { return QString::number(::geteuid()); }

    // home_ and photos_ are separate temporary folders, so the photos do not lie inside the home.
    QTemporaryDir home_;
    QTemporaryDir photos_;
    QByteArray savedHome_;
};

TEST_F(TrashTest, MovesAFileIntoTheHomeTrashWithItsInformation) {
    ASSERT_TRUE(Trash::homeTrashFolder().startsWith(home_.path()));
    const QString file = photos_.filePath("DCIM/IMG 0001.CR3");
    test::writeFile(file, "raw");
    const QString twin = photos_.filePath("other/IMG 0001.CR3");
    test::writeFile(twin, "other raw");

    const std::optional<QString> trashed = Trash::moveToTrash(file);
    // A second file with the same name must not overwrite the first, so it gets a number before
    // its extension.
    const std::optional<QString> second = Trash::moveToTrash(twin);

    const QString trash = Trash::homeTrashFolder();
    ASSERT_EQ(trashed, trash + "/files/IMG 0001.CR3");
    ASSERT_EQ(second, trash + "/files/IMG 0001.2.CR3") << "the earlier file is kept";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(test::readFile(*trashed), "raw");
    EXPECT_EQ(test::readFile(*second), "other raw");
    const QByteArray info = test::readFile(trash + "/info/IMG 0001.CR3.trashinfo");
    // Path holds the absolute original path with spaces percent-encoded, built here the same way
    // from the temporary folder's encoded name.
    EXPECT_TRUE(info.startsWith(
        "[Trash Info]\nPath=" + QFile::encodeName(photos_.path()).replace(" ", "%20") +
        "/DCIM/IMG%200001.CR3\nDeletionDate="))
        << info.toStdString();
    EXPECT_TRUE(QFile::exists(trash + "/info/IMG 0001.2.CR3.trashinfo"));
    // The trash folder must not be readable by other users.
    EXPECT_EQ(QFileInfo(trash).permissions() & QFile::ReadOther, 0) << "only the user's own";
}

TEST_F(TrashTest, AFileThatIsNotThereFailsWithTheReason) {
    QString reason;
    // A missing file gives no path, and the reason is the system's error text.
    EXPECT_FALSE(Trash::moveToTrash(photos_.filePath("missing.JPG"), &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST_F(TrashTest, FilesOnACardGoIntoTheCardsOwnTrash) {
    test::TemporaryMount card;
    SORVELA_REQUIRE_MOUNT(card);
    const QString file = card.filePath("DCIM/100CANON/IMG_0001.CR3");
    test::writeFile(file, "raw");

    const std::optional<QString> trashed = Trash::moveToTrash(file);

    const QString trash = card.filePath(".Trash-" + uid());
    ASSERT_EQ(trashed, trash + "/files/IMG_0001.CR3");
    // The second line of the info file holds the path relative to the card's root.
    EXPECT_EQ(test::readFile(trash + "/info/IMG_0001.CR3.trashinfo").split('\n').value(1),
              "Path=DCIM/100CANON/IMG_0001.CR3")
        << "recorded relative to the card, wherever it is mounted next";
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Nothing lands in the home trash for a file on the card.
    EXPECT_FALSE(QFileInfo::exists(Trash::homeTrashFolder() + "/files/IMG_0001.CR3"));
}

TEST_F(TrashTest, AnAdministratorsSharedTrashIsUsedOnlyWithTheStickyBit) {
    struct Case {
        const char* what;
        mode_t mode;
        QString expectedFolder;
    };
    // With the sticky bit on .Trash the file goes to .Trash/uid. Without it, the shared folder is
    // passed over for .Trash-uid.
    const Case cases[] = {
        {"sticky", 01777, ".Trash/" + uid()},
        {"not sticky", 0777, ".Trash-" + uid()},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh mount, so the first case's trash cannot affect the second.
        test::TemporaryMount card;
        SORVELA_REQUIRE_MOUNT(card);
        ASSERT_TRUE(QDir().mkdir(card.filePath(".Trash")));
        ASSERT_EQ(::chmod(QFile::encodeName(card.filePath(".Trash")).constData(), c.mode), 0);
        test::writeFile(card.filePath("IMG_0002.JPG"), "jpeg");

        EXPECT_EQ(Trash::moveToTrash(card.filePath("IMG_0002.JPG")),
                  card.filePath(c.expectedFolder + "/files/IMG_0002.JPG"))
            << c.what;
    }
}

TEST_F(TrashTest, AReadOnlyCardRefusesAndKeepsTheFile) {
    // This runs once with no trash folder yet and once with one made while the card was writable,
    // so both creating and reusing a trash folder meet the read-only mount.
    for (const bool hadTrash : {false, true}) {
        test::TemporaryMount card;
        SORVELA_REQUIRE_MOUNT(card);
        test::writeFile(card.filePath("IMG_0003.CR3"), "raw");
        if (hadTrash) {
            test::writeFile(card.filePath("old.JPG"), "old");
            ASSERT_TRUE(Trash::moveToTrash(card.filePath("old.JPG")));
        }
        ASSERT_TRUE(test::TemporaryMount::remountReadOnly(card.path()));

        QString reason;
        EXPECT_FALSE(Trash::moveToTrash(card.filePath("IMG_0003.CR3"), &reason));
        // The reason is the read-only error, the file stays on the card, and no copy goes to the
        // home trash instead.
        EXPECT_EQ(reason, "Read-only file system") << "with a trash folder: " << hadTrash;
        EXPECT_EQ(test::readFile(card.filePath("IMG_0003.CR3")), "raw");
        EXPECT_FALSE(QFileInfo::exists(Trash::homeTrashFolder() + "/files/IMG_0003.CR3"));
    }
}

}  // namespace
}  // namespace sorvela
