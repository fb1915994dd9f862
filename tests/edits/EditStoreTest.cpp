/*
 * Exercises EditStore, which keeps light adjustments per shot under the path of the shot's .xmp
 * name, so IMG_0001.CR3, IMG_0001.JPG and IMG_0001.NEF all read and write one entry. A change
 * marks a save as pending. A burst of setAdjustments calls ends in a single write of Edits.json,
 * announced by the saved signal, while saveNowIfPending writes at once and only when something is
 * pending. The tests also cover reading a damaged file and setting it aside, pasting to still
 * photos only, and how exportLook and preset combine a develop preset with a photo's adjustments.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"

namespace sorvela {
namespace {

// A PhotoItem for `path` with a size of zero; the paste test goes by the path alone.
PhotoItem item(const QString& path) { return PhotoItem{path, 0, std::nullopt}; }

// A set with one slider moved and every other slider as a default-constructed set leaves it.
LightAdjustments adjustment(LightAdjustments::Slider slider, double value) {
    LightAdjustments set;
    set.set(slider, value);
    return set;
}

// Each test gets its own temporary folder, so a file one test writes never reaches another.
class EditStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString editsPath() const { return dir.filePath("data/Edits.json"); }
    QString photo(const QString& name) const { return dir.filePath("card/" + name); }

    // Parses Edits.json. A missing or unparsable file gives an empty object, so key checks then
    // simply fail.
    QJsonObject savedFile() const {
        return QJsonDocument::fromJson(test::readFile(editsPath())).object();
    }
};

TEST_F(EditStoreTest, ShotFilesShareAdjustmentsAndABurstIsSavedOnce) {
    EditStore store(editsPath());
    QSignalSpy saves(&store, &EditStore::saved);
    for (int i = 1; i <= 10; ++i) {
        // Contrast runs 5, 10, … 50 on the CR3; the last value, 50, must then be read back through
        // the JPG, since both map to IMG_0001.xmp.
        store.setAdjustments(adjustment(LightAdjustments::Slider::contrast, i * 5),
                             photo("IMG_0001.CR3"));
    }
    EXPECT_EQ(store.adjustments(photo("IMG_0001.JPG"))[LightAdjustments::Slider::contrast], 50);
    EXPECT_TRUE(store.hasPendingSave());
    ASSERT_TRUE(test::waitUntil([&] { return saves.count() >= 1; }, 5000));
    // Let any stray second write show itself before counting.
    test::waitUntil([] { return false; }, 700);
    // After the extra 700 ms there is still only one save, so the ten changes were gathered into a
    // single write.
    EXPECT_EQ(saves.count(), 1);

    const QByteArray bytes = test::readFile(editsPath());
    const QString key = photo("IMG_0001.xmp");
    // The key is searched for with each '/' written as '\/', the form the saved file holds it in;
    // the next check requires the file to be written without spaces.
    EXPECT_TRUE(bytes.contains(QString(key).replace("/", "\\/").toUtf8())) << bytes.constData();
    EXPECT_FALSE(bytes.contains(' '));
    EXPECT_EQ(savedFile().value(key).toObject().value("contrast").toDouble(), 50);
}

TEST_F(EditStoreTest, QuitWritesOnlyWhenASaveIsPending) {
    {
        EditStore store(editsPath());
        store.saveNowIfPending();
        // With nothing pending, no file is created at all.
        EXPECT_FALSE(QFile::exists(editsPath()));
        store.setAdjustments(adjustment(LightAdjustments::Slider::exposure, 0.5), photo("A.JPG"));
        store.saveNowIfPending();
        EXPECT_FALSE(store.hasPendingSave());
    }
    // The inner store is destroyed by now, so this reads what the second saveNowIfPending wrote.
    EXPECT_EQ(savedFile().value(photo("A.xmp")).toObject().value("exposure").toDouble(), 0.5);

    EditStore reopened(editsPath());
    // A fresh store loads the file, and the NEF of the same name finds the A.xmp entry.
    EXPECT_EQ(reopened.adjustments(photo("A.NEF"))[LightAdjustments::Slider::exposure], 0.5);
}

TEST_F(EditStoreTest, EmptySetRemovesTheMemberAtTheNextSave) {
    EditStore store(editsPath());
    store.setAdjustments(adjustment(LightAdjustments::Slider::shadows, 30), photo("A.JPG"));
    store.setAdjustments(adjustment(LightAdjustments::Slider::shadows, 10), photo("B.JPG"));
    store.saveNowIfPending();
    store.setAdjustments({}, photo("A.JPG"));
    store.saveNowIfPending();
    // The emptied set leaves no member, not even an empty object, so only B's key remains.
    EXPECT_EQ(savedFile().keys(), QStringList{photo("B.xmp")});
}

TEST_F(EditStoreTest, BadMembersAreSkippedAndAFileThatIsNotJsonIsKeptAside) {
    test::writeFile(editsPath(),
                    R"({"\/p\/A.xmp":{"exposure":1},"\/p\/B.xmp":"oops","\/p\/C.xmp":{"shadows":"x"},)"
                    R"("\/p\/D.xmp":{"blacks":-20}})");
    {
        EditStore store(editsPath());
        // In JSON '\/' reads as '/', so the stored keys match the plain /p/ paths.
        EXPECT_EQ(store.adjustments("/p/A.JPG")[LightAdjustments::Slider::exposure], 1);
        // B's member is a string rather than an object, so it is skipped without spoiling A or D.
        EXPECT_TRUE(store.adjustments("/p/B.JPG").isEmpty());
        EXPECT_EQ(store.adjustments("/p/D.JPG")[LightAdjustments::Slider::blacks], -20);
    }

    test::writeFile(editsPath(), "not json at all");
    EditStore store(editsPath());
    EXPECT_TRUE(store.adjustments("/p/A.JPG").isEmpty());
    // The unparsable bytes are kept, unchanged, beside the file under a .bad suffix.
    EXPECT_EQ(test::readFile(editsPath() + ".bad"), "not json at all");
    store.setAdjustments(adjustment(LightAdjustments::Slider::whites, 15), "/p/E.JPG");
    store.saveNowIfPending();
    // A later save writes a new Edits.json and leaves the set-aside copy as it was.
    EXPECT_EQ(test::readFile(editsPath() + ".bad"), "not json at all");
    EXPECT_TRUE(savedFile().contains("/p/E.xmp"));
}

TEST_F(EditStoreTest, PasteReachesStillPhotosOnly) {
    EditStore store(editsPath());
    store.pasteAdjustments({item(photo("A.CR3"))});
    EXPECT_TRUE(store.adjustments(photo("A.CR3")).isEmpty());  // nothing copied yet

    const auto copied = adjustment(LightAdjustments::Slider::highlights, -40);
    store.setCopiedAdjustments(copied);
    QSignalSpy changes(&store, &EditStore::adjustmentsChanged);
    store.pasteAdjustments({item(photo("A.CR3")), item(photo("A.JPG")),
                            item(photo("B.HEIC")), item(photo("C.MOV")),
                            item(photo("D.png"))});
    EXPECT_EQ(store.adjustments(photo("A.CR3")), copied);
    EXPECT_EQ(store.adjustments(photo("B.HEIC")), copied);
    EXPECT_TRUE(store.adjustments(photo("C.MOV")).isEmpty());
    // Five items give three signals, and the first two carry one key, because A.CR3 and A.JPG are
    // one shot.
    ASSERT_EQ(changes.count(), 3);
    EXPECT_EQ(changes[0][0].toString(), changes[1][0].toString());  // one shot, one key

    // Pasting an empty copied set clears the shot, so A.CR3 is emptied through A.JPG.
    store.setCopiedAdjustments(LightAdjustments{});
    store.pasteAdjustments({item(photo("A.JPG"))});
    EXPECT_TRUE(store.adjustments(photo("A.CR3")).isEmpty());
}

TEST_F(EditStoreTest, ExportLookAndCombinedPresetFollowTheAdjustments) {
    EditStore store(editsPath());
    const QList<PhotoItem> items{item(photo("A.JPG")), item(photo("B.JPG"))};
    // With no preset and no adjusted photo among the items, there is no look to export.
    EXPECT_FALSE(store.exportLook(std::nullopt, items));

    const DevelopPreset warm("Warm.xmp", "Warm", std::nullopt, {{"Exposure2012", 0.3}});
    auto withPreset = store.exportLook(warm, items);
    ASSERT_TRUE(withPreset);
    EXPECT_TRUE(withPreset->adjustments().isEmpty());

    store.setAdjustments(adjustment(LightAdjustments::Slider::contrast, 20), photo("A.JPG"));
    store.setAdjustments(adjustment(LightAdjustments::Slider::contrast, 30), photo("Z.JPG"));
    const auto look = store.exportLook(std::nullopt, items);
    ASSERT_TRUE(look);
    // Z.JPG has adjustments but is not among the items, so only A's key goes into the look.
    EXPECT_EQ(look->adjustments().keys(), QStringList{photo("A.xmp")});

    // The photo without adjustments gets the preset itself.
    EXPECT_EQ(store.preset(warm, photo("B.JPG"))->revision(), warm.revision());
    // Asking twice for the same photo returns the cached combination, so both results share one
    // revision.
    const auto first = store.preset(warm, photo("A.JPG"));
    const auto again = store.preset(warm, photo("A.JPG"));
    ASSERT_TRUE(first && again);
    EXPECT_NE(first->revision(), warm.revision());
    EXPECT_EQ(first->revision(), again->revision());
    // Alternating photos replaces the one cached combination each time.
    store.preset(warm, photo("Z.JPG"));
    EXPECT_NE(store.preset(warm, photo("A.JPG"))->revision(), first->revision());
    // Without a preset, the adjustments alone make the "edit" preset.
    EXPECT_EQ(store.preset(std::nullopt, photo("A.JPG"))->id(), "edit");
}

}  // namespace
}  // namespace sorvela
