/*
 * Exercises PresetStore. It loads built-in presets from a JSON collection of categories and
 * imported presets from a folder of .lrtemplate and .xmp files. It keeps the selection, the
 * amount, the enabled switch and the expanded categories in UserDefaults. Imports copy files into
 * the folder and then reload it, and every problem ends up as text in loadError. Selection, hover
 * and the amount together decide which preset, if any, is active or applied, and selectAdjacent
 * walks imported presets before built-in ones.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>

#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

// A minimal develop template: %1 is replaced by the title, and Exposure2012 0.5 is its only
// setting.
const char* const minimalLRTemplate = R"(s = { id = "x", title = "%1", type = "Develop",
  value = { settings = { Exposure2012 = 0.5, }, uuid = "x", }, version = 0, })";

QByteArray lrtemplate(const QString& title) {
    return QString::fromLatin1(minimalLRTemplate).arg(title).toUtf8();
}

// The store's settings live in a settings.json inside the test's temporary folder, so nothing
// leaks between tests or into the user's own settings.
class PresetStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};

    QString folder() const { return dir.filePath("data/Presets"); }
    QString builtIns() const { return dir.filePath("BuiltInPresets.json"); }

    // An empty argument means the fixture's BuiltInPresets.json. The folder revealer is replaced
    // with a no-op.
    std::unique_ptr<PresetStore> makeStore(const QString& builtInFile = {}) {
        auto store = std::make_unique<PresetStore>(
            PresetStore::Locations{folder(), builtInFile.isEmpty() ? builtIns() : builtInFile,
                                   &defaults});
        store->setFolderRevealer([](const QString&) {});
        return store;
    }

    // The collection from the source tree, as the app ships it.
    static QString shippedCollection() {
        return QStringLiteral(SORVELA_SOURCE_DIR "/resources/BuiltInPresets.json");
    }
};

// Each case is a whole built-in file. One preset lacking a description, or with a null setting,
// drops every category; an empty category and two presets of the same name are accepted.
TEST_F(PresetStoreTest, BuiltInCollectionIsAllOrNothing) {
    const struct {
        const char* json;
        int categories;
    } cases[] = {
        {"", 0},
        {"{ not json", 0},
        {R"({"categories":[{"name":"A","presets":[{"name":"p","settings":{}}]}]})", 0},
        {R"({"categories":[{"name":"A","presets":[{"name":"p","description":"","settings":{"X":null}}]}]})", 0},
        {R"({"categories":[{"name":"A","presets":[]},{"name":"B","presets":[
            {"name":"p","description":"","settings":{"Exposure2012":1}},
            {"name":"p","description":"second","settings":{}}]}]})", 2},
    };
    for (const auto& c : cases) {
        test::writeFile(builtIns(), c.json);
        auto store = makeStore();
        EXPECT_EQ(store->builtInCategories().size(), c.categories) << c.json;
    }
    // The last case's file is still on disk, so this store holds its two categories: A with no
    // presets, and B.
    auto store = makeStore();
    EXPECT_TRUE(store->builtInCategories()[0].presets.isEmpty());
    const auto& duplicates = store->builtInCategories()[1].presets;
    ASSERT_EQ(duplicates.size(), 2);
    // Both presets share the name p; the first keeps builtin/B/p, and its empty description gives
    // no summary.
    EXPECT_EQ(duplicates[0].id(), "builtin/B/p");
    EXPECT_FALSE(duplicates[0].summary());
    // Looking up the id finds that same first preset, as its revision shows.
    EXPECT_EQ(store->preset("builtin/B/p")->revision(), duplicates[0].revision());
    EXPECT_EQ(store->category("builtin/B/p")->name, "B");
    EXPECT_FALSE(store->category(std::nullopt));
}

TEST_F(PresetStoreTest, ShippedCollectionLoadsWithLooksThatStayInRange) {
    // Every shipped category must hold presets, and every preset must have a summary and a
    // non-identity look, with no unsupported settings.
    auto store = makeStore(shippedCollection());
    ASSERT_GE(store->builtInCategories().size(), 4);
    for (const auto& category : store->builtInCategories()) {
        ASSERT_FALSE(category.presets.isEmpty()) << category.name.toStdString();
        for (const DevelopPreset& preset : category.presets) {
            EXPECT_TRUE(preset.summary()) << preset.id().toStdString();
            EXPECT_FALSE(preset.look().isIdentity()) << preset.id().toStdString();
            EXPECT_TRUE(preset.unsupportedSettings().isEmpty()) << preset.id().toStdString();
            for (const RGBColor& sample : PresetLook::samples()) {
                const RGBColor out = preset.look().apply(sample);
                for (double channel : {out.red, out.green, out.blue}) {
                    // Each sample colour passed through a look must come out finite and within 0…1
                    // on every channel.
                    ASSERT_TRUE(std::isfinite(channel) && channel >= 0 && channel <= 1)
                        << preset.id().toStdString();
                }
            }
        }
    }
}

// Files are named b, A and c, but the list is ordered by title, ignoring case and comparing digits
// as numbers: 2, 3, 10.
TEST_F(PresetStoreTest, ReloadListsPresetFilesInNameOrderAndReportsFailures) {
    test::writeFile(folder() + "/b.lrtemplate", lrtemplate("Preset 10"));
    test::writeFile(folder() + "/A.LRTEMPLATE", lrtemplate("preset 3"));
    test::writeFile(folder() + "/c.lrtemplate", lrtemplate("Preset 2"));
    // notes.txt is passed over without a message, while the broken .hidden.xmp is loaded and named
    // in loadError; A.LRTEMPLATE loads despite its capitals.
    test::writeFile(folder() + "/notes.txt", "hello");
    test::writeFile(folder() + "/.hidden.xmp", "<not xmp");
    auto store = makeStore();

    QStringList titles;
    for (const auto& preset : store->presets()) {
        titles.append(preset.title());
    }
    EXPECT_EQ(titles, (QStringList{"Preset 2", "preset 3", "Preset 10"}));
    ASSERT_TRUE(store->loadError());
    EXPECT_TRUE(store->loadError()->contains(".hidden.xmp")) << store->loadError()->toStdString();

    // A later reload without failures leaves the message in place.
    QFile::remove(folder() + "/.hidden.xmp");
    // Once the broken file is gone, reload still keeps the earlier message.
    store->reload();
    EXPECT_TRUE(store->loadError());
}

TEST_F(PresetStoreTest, ImportCopiesRealPresetsAndSkipsPhotoSidecars) {
    QString presets;
    SORVELA_REQUIRE_TESTDATA("presets/xmp", presets);
    QString sidecars;
    SORVELA_REQUIRE_TESTDATA("xmp-sidecars", sidecars);

    // Sidecars that only rate a photo sit beside the presets in one folder, and alone in
    // another. (A Camera Raw sidecar with develop settings is a readable preset.)
    auto copy = [&](const QString& from, const QString& to) {
        // Creates the target's parent folders first, so files can be copied into nested paths.
        QDir().mkpath(QFileInfo(dir.filePath(to)).absolutePath());
        ASSERT_TRUE(QFile::copy(from, dir.filePath(to))) << to.toStdString();
    };
    for (const QString name : {"bridge_camera_raw17_rating0.xmp", "digikam5_medion_gps.xmp"}) {
        copy(sidecars + "/" + name, "mixed/" + name);
        copy(sidecars + "/" + name, "only/" + name);
    }
    for (const QString& name : QDir(presets).entryList(QDir::Files)) {
        copy(presets + "/" + name, "mixed/presets/" + name);
    }

    auto store = makeStore();
    store->importPresets({dir.filePath("mixed")});
    // The five presets sit in mixed/presets, so importing mixed finds them inside a nested folder;
    // the two sidecars beside them are not copied.
    EXPECT_EQ(store->presets().size(), 5);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(store->selectedID(), "peva3_kodak_trix_400_bw.xmp");  // last in path order
    // Non-preset files next to real presets raise no message.
    EXPECT_FALSE(store->loadError());

    store->importPresets({dir.filePath("only")});
    ASSERT_TRUE(store->loadError());
    // With no preset found, the message says so and counts the 2 other files.
    EXPECT_EQ(*store->loadError(),
              "No Lightroom develop presets were found.\n"
              "2 other files in the folders weren't develop presets.");
}

TEST_F(PresetStoreTest, ImportMessagesFollowTheirRules) {
    QString local;
    SORVELA_REQUIRE_TESTDATA("presets/lrtemplate/robertdebock_sky_enhancer_local.lrtemplate", local);

    auto store = makeStore();
    // An empty list still creates the presets folder and reports that nothing was found.
    store->importPresets({});
    EXPECT_EQ(store->loadError(), "No Lightroom develop presets were found.");
    EXPECT_TRUE(QDir(folder()).exists());

    // The message is cleared so the next check sees only the second import's message.
    store->setLoadError(std::nullopt);
    store->importPresets({local});
    ASSERT_TRUE(store->loadError());
    // A template holding local adjustments is rejected with the notADevelopPreset message for its
    // file name.
    EXPECT_EQ(*store->loadError(),
              PresetLoadError::notADevelopPreset("robertdebock_sky_enhancer_local.lrtemplate")
                  .localizedDescription());
}

TEST_F(PresetStoreTest, ImportReplacesAnOldCopySafelyAndLeavesItsOwnFileAlone) {
    test::writeFile(dir.filePath("in/Warm.lrtemplate"), lrtemplate("Warm"));
    auto store = makeStore();
    store->importPresets({dir.filePath("in/Warm.lrtemplate")});
    ASSERT_EQ(store->presets().size(), 1);
    const QUuid firstRevision = store->presets()[0].revision();

    test::writeFile(dir.filePath("in/Warm.lrtemplate"), lrtemplate("Warmer"));
    store->importPresets({dir.filePath("in/Warm.lrtemplate")});
    ASSERT_EQ(store->presets().size(), 1);
    // Re-importing a file of the same name replaces the copy: the id stays the file name while the
    // title and revision change.
    EXPECT_EQ(store->presets()[0].id(), "Warm.lrtemplate");
    EXPECT_EQ(store->presets()[0].title(), "Warmer");
    EXPECT_NE(store->presets()[0].revision(), firstRevision);

    // Choosing the folder's own copy must not destroy it.
    store->importPresets({folder() + "/Warm.lrtemplate"});
    EXPECT_EQ(test::readFile(folder() + "/Warm.lrtemplate"), lrtemplate("Warmer"));
    EXPECT_EQ(store->presets().size(), 1);
    // Hidden files are counted too, so no temporary copy is left behind beside the preset.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A pipe would hold the open until something writes to it, a device would be read without
// end: each is refused at once, unread, as is a file far larger than any preset.
TEST_F(PresetStoreTest, ImportRefusesPipesDevicesAndHugeFilesAtOnce) {
    QDir().mkpath(dir.filePath("in"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("in/Pipe.xmp")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("in/Zero.lrtemplate")));
    test::writeFile(dir.filePath("in/Huge.lrtemplate"), lrtemplate("Huge"));
    // One byte over 4 MiB, that is 4194305 bytes.
    ASSERT_TRUE(QFile::resize(dir.filePath("in/Huge.lrtemplate"), 4 * 1024 * 1024 + 1));

    auto store = makeStore();
    const QFuture<void> imported = store->importPresetsInBackground(
        {dir.filePath("in/Pipe.xmp"), dir.filePath("in/Zero.lrtemplate"),
         dir.filePath("in/Huge.lrtemplate")});
    ASSERT_TRUE(test::waitUntil([&] { return imported.isFinished(); }));
    // One line per refused file, in the order given; none is copied.
    EXPECT_EQ(store->loadError(),
              "Couldn't read “Pipe.xmp”: Not an ordinary file.\n"
              "Couldn't read “Zero.lrtemplate”: Not an ordinary file.\n"
              "Huge.lrtemplate is too large to be a Lightroom preset.");
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

TEST_F(PresetStoreTest, ChooseAndImportUsesThePanelAndRemoveSendsToTrash) {
    test::writeFile(dir.filePath("in/Cool.lrtemplate"), lrtemplate("Cool"));
    auto store = makeStore();
    // A panel that returns no list counts as cancelled: nothing is imported and no message is set.
    store->setImportPanel([] { return std::optional<QStringList>(); });
    store->chooseAndImport();
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_FALSE(store->loadError());

    store->setImportPanel([&] { return std::optional(QStringList{dir.filePath("in/Cool.lrtemplate")}); });
    store->chooseAndImport();
    // Read on the task pool: the window's thread goes on at once.
    EXPECT_TRUE(store->presets().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return store->presets().size() == 1; }));
    EXPECT_EQ(store->selectedID(), "Cool.lrtemplate");

    // The test-mode trash, away from the user's own.
    ASSERT_TRUE(Trash::homeTrashFolder().contains(".qttest"));
    QDir(Trash::homeTrashFolder()).removeRecursively();
    const QString trashed = Trash::homeTrashFolder() + "/files/Cool.lrtemplate";
    store->remove(store->presets()[0]);
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_FALSE(store->selectedID());
    EXPECT_FALSE(QFile::exists(folder() + "/Cool.lrtemplate"));
    EXPECT_EQ(test::readFile(trashed), lrtemplate("Cool"));
    EXPECT_FALSE(store->loadError());

    // Removing a preset with no file in the folder sets a message.
    store->remove(DevelopPreset("Gone.xmp", "Gone", std::nullopt, {}));
    EXPECT_TRUE(store->loadError());
}

TEST_F(PresetStoreTest, AmountIsStoredRawButAppliedClamped) {
    // A stale selection and an amount stored as text are written before the store loads.
    defaults.setValue("selectedPresetID", "stale");
    defaults.setValue("presetAmount", QStringLiteral("0.9"));
    test::writeFile(builtIns(), R"({"categories":[{"name":"Film","presets":[
        {"name":"A","description":"","settings":{"Exposure2012":1}}]}]})");
    auto store = makeStore();
    // The stale selection names no preset, so loading drops it.
    EXPECT_FALSE(defaults.contains("selectedPresetID"));
    // The text "0.9" is not taken as an amount, so the default 0.5 is used.
    EXPECT_EQ(store->amount(), 0.5);  // a text is no amount

    // With nothing selected there is no applied preset.
    EXPECT_FALSE(store->appliedPreset());
    store->setSelectedID("builtin/Film/A");
    const struct {
        double stored;
        double applied;
    } cases[] = {{1.4, 1.0}, {-0.2, 0.0}, {0.25, 0.25}};
    for (const auto& c : cases) {
        store->setAmount(c.stored);
        EXPECT_EQ(store->appliedPreset()->amount(), c.applied);
        // The defaults are written some time after the change, so the test waits for them.
        EXPECT_TRUE(test::waitUntil([&] { return defaults.doubleValue("presetAmount") == c.stored; }))
            << c.stored;
    }
    const QUuid revision = store->appliedPreset()->revision();
    EXPECT_EQ(store->appliedPreset()->revision(), revision);
    store->setAmount(0.6);
    const QUuid atSixty = store->appliedPreset()->revision();
    store->setAmount(0.25);
    EXPECT_NE(atSixty, revision);
    // Returning to 0.25 gives a new revision, not the first one, because only the latest amount's
    // combination is cached.
    EXPECT_NE(store->appliedPreset()->revision(), revision);  // one cache entry only
}

TEST_F(PresetStoreTest, ActivePresetPrefersTheHoverAndFollowsTheSwitch) {
    test::writeFile(builtIns(), R"({"categories":[{"name":"Film","presets":[
        {"name":"A","description":"","settings":{"Exposure2012":1}},
        {"name":"B","description":"","settings":{"Contrast2012":30}}]}]})");
    auto store = makeStore();
    // Nothing is selected or hovered yet, so nothing is active.
    EXPECT_FALSE(store->activePreset());
    store->setSelectedID("builtin/Film/A");
    store->setEnabled(false);
    // With showing switched off, the selection alone gives nothing.
    EXPECT_FALSE(store->activePreset());
    store->setHoveredID("builtin/Film/B");
    // A hovered preset is active even while showing is switched off.
    EXPECT_EQ(store->activePreset()->id(), "builtin/Film/B");
    EXPECT_EQ(store->activePreset()->revision(), store->activePreset()->revision());
    store->setHoveredID("builtin/Film/missing");
    // A hovered id that names no preset gives nothing, instead of falling back to the selection.
    EXPECT_FALSE(store->activePreset());
    store->setHoveredID(std::nullopt);
    QSignalSpy selected(store.get(), &PresetStore::selectedIDChanged);
    // Selecting the current id again emits no signal but switches showing back on.
    store->setSelectedID("builtin/Film/A");  // the same choice turns showing back on
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(store->isEnabled());
    EXPECT_EQ(store->activePreset()->id(), "builtin/Film/A");
}

TEST_F(PresetStoreTest, SelectAdjacentStepsThroughImportedThenBuiltInAndStopsAtTheEnds) {
    test::writeFile(builtIns(), R"({"categories":[{"name":"Empty","presets":[]},
        {"name":"film","presets":[{"name":"A","description":"","settings":{}}]},
        {"name":"Black","presets":[{"name":"B","description":"","settings":{}}]}]})");
    auto store = makeStore();
    // With nothing selected, stepping back lands on the last preset, and the empty category is
    // skipped.
    store->selectAdjacent(-1);
    EXPECT_EQ(store->selectedID(), "builtin/Black/B");
    store->selectAdjacent(1);
    // At the end of the list, stepping forward stays put.
    EXPECT_EQ(store->selectedID(), "builtin/Black/B");

    test::writeFile(folder() + "/z.lrtemplate", lrtemplate("Z"));
    store->reload();
    store->setSelectedID(std::nullopt);
    store->selectAdjacent(1);
    // After a reload the imported z comes before every built-in, and from no selection, stepping
    // forward reaches it first.
    EXPECT_EQ(store->selectedID(), "z.lrtemplate");
    store->setEnabled(false);
    store->selectAdjacent(-5);
    // A step of -5 at the start stays on z, and stepping turns showing back on.
    EXPECT_EQ(store->selectedID(), "z.lrtemplate");
    EXPECT_TRUE(store->isEnabled());
    store->selectAdjacent(1);
    EXPECT_EQ(store->selectedID(), "builtin/film/A");
    store->selectAdjacent(1);
    // The categories reached by stepping are recorded as expanded in the defaults.
    EXPECT_EQ(defaults.stringListValue("expandedPresetCategories"), (QStringList{"Black", "film"}));

    auto reopened = makeStore();
    // A new store reads the expanded categories back from the same defaults.
    EXPECT_EQ(reopened->expandedCategories(), (QSet<QString>{"Black", "film"}));
}

TEST_F(PresetStoreTest, EmptyLibraryStepsNowhere) {
    auto store = makeStore();
    store->selectAdjacent(1);
    // With no presets, stepping selects nothing.
    EXPECT_FALSE(store->selectedID());
}

}  // namespace
}  // namespace sorvela
