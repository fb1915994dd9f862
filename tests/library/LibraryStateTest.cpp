/*
 * Tests how LibraryViewModel loads, stores and signals its preferences, using the fixture's
 * defaults_ store. Each test either seeds defaults_ before calling makeModel() or inspects what
 * the model's setters wrote there. The cases cover defaults on an empty store, fallback when a
 * stored value has the wrong type, and a round trip through a second model. They also cover
 * export-settings decoding, and which setters emit change signals or refilter the visible items.
 */
#include <QSignalSpy>

#include "LibraryFixture.h"
#include "viewmodels/LibraryPreferences.h"

namespace sorvela {
namespace {

using namespace LibraryPreferences;
using test::LibraryFixture;
using Model = LibraryViewModel;

// An empty subclass, so these tests run under their own suite name while using LibraryFixture's
// setup and its makeModel() and defaults_.
class LibraryState : public LibraryFixture {};

TEST_F(LibraryState, StartsFromDefaultsWithAnEmptyStore) {
    Model& model = makeModel();

    EXPECT_EQ(model.sortOrder(), Model::SortOrder::captureDate);
    EXPECT_TRUE(model.sortsAscending());
    EXPECT_TRUE(model.showsLoupeOverlays());
    EXPECT_TRUE(model.showsInspector());
    EXPECT_EQ(model.inspectorTab(), Model::InspectorTab::info);
    EXPECT_EQ(model.copyDestination(), std::nullopt);
    EXPECT_FALSE(model.copiesIntoDateFolders());
    EXPECT_EQ(model.exportSettings(), Model::defaultExportSettings());
    EXPECT_FALSE(model.deletesPairedFiles());
    EXPECT_TRUE(model.recentFolders().isEmpty());
    EXPECT_EQ(model.viewMode(), Model::ViewMode::grid);
    EXPECT_TRUE(model.copyState().isIdle());
    EXPECT_TRUE(model.copiedMarkedPhotos());
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.sourceURL(), std::nullopt);
    // The hidden file types are written back at once, so the key exists after a launch.
    EXPECT_EQ(defaults_->stringListValue(hiddenExtensionsKey), QStringList());

    // The export fields are checked one by one, and not only against defaultExportSettings(), so
    // that a change to the defaults themselves also fails here.
    const ExportSettings settings = model.exportSettings();
    EXPECT_EQ(settings.format, ExportSettings::Format::jpeg);
    EXPECT_DOUBLE_EQ(settings.quality, 0.92);
    EXPECT_FALSE(settings.uses16Bit);
    EXPECT_EQ(settings.longEdge, std::nullopt);
    EXPECT_TRUE(settings.keepsLocation);
    EXPECT_TRUE(settings.appliesLook);
}

// Each key is seeded with a type its reader must reject. A string "false" or a number 0 that could
// be converted to a Boolean must still fall back, not be coerced.
TEST_F(LibraryState, ValuesOfTheWrongKindFallBackToDefaults) {
    defaults_->setValue(sortOrderKey, "size");        // not a raw value
    defaults_->setValue(inspectorTabKey, "Edit");     // raw values match case-sensitively
    defaults_->setValue(sortsAscendingKey, "false");  // text, not a Boolean
    defaults_->setValue(showsLoupeOverlaysKey, 0);    // a number, not a Boolean
    defaults_->setValue(showsInspectorKey, "no");
    defaults_->setValue(copiesIntoDateFoldersKey, "true");
    defaults_->setValue(deletesPairedFilesKey, QStringList{"yes"});
    // A single string is not accepted as a one-element list, so the hidden extensions stay empty.
    defaults_->setValue(hiddenExtensionsKey, "JPG");
    defaults_->setValue(recentFoldersKey, 7);
    // A Boolean under the path key does not become a destination.
    defaults_->setValue(copyDestinationKey, true);
    Model& model = makeModel();

    EXPECT_EQ(model.sortOrder(), Model::SortOrder::captureDate);
    EXPECT_EQ(model.inspectorTab(), Model::InspectorTab::info);
    EXPECT_TRUE(model.sortsAscending());
    EXPECT_TRUE(model.showsLoupeOverlays());
    EXPECT_TRUE(model.showsInspector());
    EXPECT_FALSE(model.copiesIntoDateFolders());
    EXPECT_FALSE(model.deletesPairedFiles());
    EXPECT_TRUE(model.hiddenExtensions().isEmpty());
    EXPECT_TRUE(model.recentFolders().isEmpty());
    EXPECT_EQ(model.copyDestination(), std::nullopt);
}

// The braces end the first reference's scope. The checks after them read the raw stored forms
// straight from defaults_ before a second model reads them back.
TEST_F(LibraryState, ReadsBackWhatItStored) {
    {
        Model& model = makeModel();
        model.setSortOrder(Model::SortOrder::fileSize);
        model.setSortsAscending(false);
        model.setShowsLoupeOverlays(false);
        model.setShowsInspector(false);
        model.setInspectorTab(Model::InspectorTab::presets);
        // The non-ASCII character shows the path is stored and read back without change.
        model.setCopyDestination(QStringLiteral("/media/backup/Photos Ä"));
        model.setCopiesIntoDateFolders(true);
        model.setDeletesPairedFiles(true);
        model.setHiddenExtensions({"MOV", "JPG"});
        ExportSettings settings = Model::defaultExportSettings();
        settings.format = ExportSettings::Format::png;
        settings.longEdge = 2048;
        model.setExportSettings(settings);
    }
    // Enum cases are stored as their raw-value strings, which are case-sensitive.
    EXPECT_EQ(defaults_->stringValue(sortOrderKey), "fileSize");
    EXPECT_EQ(defaults_->stringValue(inspectorTabKey), "presets");
    // The set {"MOV", "JPG"} is written as the sorted list {"JPG", "MOV"}, so the stored order
    // does not depend on set iteration order.
    EXPECT_EQ(defaults_->stringListValue(hiddenExtensionsKey), (QStringList{"JPG", "MOV"}));
    EXPECT_EQ(defaults_->stringValue(copyDestinationKey), "/media/backup/Photos Ä");

    Model& model = makeModel();
    EXPECT_EQ(model.sortOrder(), Model::SortOrder::fileSize);
    EXPECT_FALSE(model.sortsAscending());
    EXPECT_FALSE(model.showsLoupeOverlays());
    EXPECT_FALSE(model.showsInspector());
    EXPECT_EQ(model.inspectorTab(), Model::InspectorTab::presets);
    EXPECT_EQ(model.copyDestination(), "/media/backup/Photos Ä");
    EXPECT_TRUE(model.copiesIntoDateFolders());
    EXPECT_TRUE(model.deletesPairedFiles());
    // Read back as a set, so the order of the stored list does not matter here.
    EXPECT_EQ(model.hiddenExtensions(), (QSet<QString>{"JPG", "MOV"}));
    EXPECT_EQ(model.exportSettings().format, ExportSettings::Format::png);
    EXPECT_EQ(model.exportSettings().longEdge, 2048);

    // No destination removes the key, so the next launch starts without one.
    model.setCopyDestination(std::nullopt);
    EXPECT_FALSE(defaults_->contains(copyDestinationKey));
}

// In each case, decodes says whether the stored bytes give settings of their own. Any failure
// (bytes that are not JSON, a missing quality, an unknown format) yields the full default
// settings, not a partial merge. A missing longEdge alone still decodes, as no long edge.
TEST_F(LibraryState, ExportSettingsThatDoNotDecodeGiveAllSixDefaults) {
    struct Case {
        const char* name;
        QByteArray stored;
        bool decodes;
    };
    const Case cases[] = {
        {"not JSON", "\x01\x02garbage", false},
        {"without quality",
         R"({"format":"png","uses16Bit":true,"keepsLocation":false,"appliesLook":false})", false},
        {"unknown format",
         R"({"format":"tiff","quality":0.5,"uses16Bit":true,"keepsLocation":false,"appliesLook":false})",
         false},
        {"without longEdge",
         R"({"format":"png","quality":0.5,"uses16Bit":true,"keepsLocation":false,"appliesLook":false})",
         true},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        // The same key is overwritten each iteration, so each new model sees only this case's
        // bytes.
        defaults_->setValue(exportSettingsKey, c.stored);
        Model& model = makeModel();
        if (c.decodes) {
            EXPECT_EQ(model.exportSettings().format, ExportSettings::Format::png);
            EXPECT_DOUBLE_EQ(model.exportSettings().quality, 0.5);
            EXPECT_EQ(model.exportSettings().longEdge, std::nullopt);
        } else {
            EXPECT_EQ(model.exportSettings(), Model::defaultExportSettings());
            // The bad data stays until the settings are next assigned.
            EXPECT_EQ(defaults_->dataValue(exportSettingsKey), c.stored);
        }
    }
}

// Persisted setters write to the store even when the value is equal, but they emit their change
// signal only on a real change.
TEST_F(LibraryState, AssigningAnEqualValueRunsTheObserverWithoutAChangeSignal) {
    Model& model = makeModel();
    QSignalSpy sortOrderChanged(&model, &Model::sortOrderChanged);
    QSignalSpy exportSettingsChanged(&model, &Model::exportSettingsChanged);
    QSignalSpy searchTextChanged(&model, &Model::searchTextChanged);
    QSignalSpy visibleItemsChanged(&model, &Model::visibleItemsChanged);
    QSignalSpy focusChanged(&model, &Model::focusedIDChanged);

    // The observer persists even an unchanged value.
    defaults_->remove(sortOrderKey);
    // The key was just removed, so finding "captureDate" again proves the write happened while
    // sortOrderChanged stayed at zero.
    model.setSortOrder(model.sortOrder());
    EXPECT_EQ(sortOrderChanged.count(), 0);
    EXPECT_EQ(defaults_->stringValue(sortOrderKey), "captureDate");

    defaults_->remove(exportSettingsKey);
    model.setExportSettings(model.exportSettings());
    EXPECT_EQ(exportSettingsChanged.count(), 0);
    EXPECT_TRUE(defaults_->contains(exportSettingsKey));

    // An unchanged search text does nothing at all.
    model.setSearchText(QString());
    EXPECT_EQ(searchTextChanged.count(), 0);

    // Re-sorting an unchanged list notifies nobody; a real change does.
    const QDateTime morning(QDate(2024, 5, 17), QTime(8, 0), Qt::UTC);
    // B.JPG is a minute earlier, so capture-date order is B, A and name order is A, B. Setting
    // captureDate again leaves the list unchanged and emits nothing. Switching to name reorders it
    // to A, B and raises visibleItemsChanged to 2.
    model.setItems(
        {test::photo("/p/B.JPG", 1, morning), test::photo("/p/A.JPG", 1, morning.addSecs(60))});
    ASSERT_EQ(visibleItemsChanged.count(), 1);
    EXPECT_EQ(focusChanged.count(), 1);  // the first visible photo takes the focus
    model.setSortOrder(Model::SortOrder::captureDate);
    EXPECT_EQ(visibleItemsChanged.count(), 1);
    model.setSortOrder(Model::SortOrder::name);
    EXPECT_EQ(sortOrderChanged.count(), 1);
    EXPECT_EQ(visibleItemsChanged.count(), 2);
    EXPECT_EQ(test::fileNames(model.visibleItems()), (QStringList{"A.JPG", "B.JPG"}));
}

// Each filter input refilters only when the active filters depend on it.
TEST_F(LibraryState, FilterInputsRefilterOnlyWhenTheirRuleSaysSo) {
    Model& model = makeModel();
    model.setItems({test::photo("/p/A.JPG"), test::photo("/p/B.JPG")});
    // At least one star hides both photos, which have no rating yet.
    model.setRatingFilter(Model::RatingFilter::atLeast(*Rating::fromRawValue(1)));
    ASSERT_TRUE(model.visibleItems().isEmpty());

    // Marks while only-marked is off never refilter; ratings under a rating filter do.
    model.setCheckedIDs({"/p/A.JPG"});
    EXPECT_TRUE(model.visibleItems().isEmpty());
    // The rating is keyed by the .xmp path, yet it makes B.JPG pass the filter.
    model.setRatings({{"/p/B.xmp", *Rating::fromRawValue(2)}});
    EXPECT_EQ(test::fileNames(model.visibleItems()), QStringList{"B.JPG"});

    model.setRatingFilter(std::nullopt);
    // With the rating filter gone and only-checked on, just the checked A.JPG remains.
    model.setShowsOnlyChecked(true);
    EXPECT_EQ(test::fileNames(model.visibleItems()), QStringList{"A.JPG"});
    // Marks now matter, so checking B as well refilters to both photos.
    model.setCheckedIDs({"/p/A.JPG", "/p/B.JPG"});
    EXPECT_EQ(model.visibleItems().size(), 2);
}

// Derived values emit their own change signals when the inputs they are computed from change.
TEST_F(LibraryState, ComputedMembersSignalWhenTheirInputsChange) {
    Model& model = makeModel();
    QSignalSpy focusedItem(&model, &Model::focusedItemChanged);
    QSignalSpy counts(&model, &Model::extensionCountsChanged);
    QSignalSpy bytes(&model, &Model::checkedBytesChanged);
    QSignalSpy selectedVolume(&model, &Model::selectedVolumeIDChanged);

    model.setItems({test::photo("/p/A.JPG", 10), test::photo("/p/B.CR3", 20)});
    // At least one signal is required; the exact count during setItems is not pinned.
    EXPECT_GE(focusedItem.count(), 1);
    EXPECT_EQ(counts.count(), 1);
    model.setCheckedIDs({"/p/B.CR3"});
    // Only B.CR3 is checked, so the checked total is its size of 20. A.JPG's 10 is not counted.
    EXPECT_EQ(model.checkedBytes(), 20);
    // Two emissions in all over setItems and setCheckedIDs.
    EXPECT_EQ(bytes.count(), 2);
    // Replacing the volume list emits selectedVolumeIDChanged exactly once.
    model.setVolumes({VolumeInfo{"/", "Root", false, {}, {}}});
    EXPECT_EQ(selectedVolume.count(), 1);
}

}  // namespace
}  // namespace sorvela
