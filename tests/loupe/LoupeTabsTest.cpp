/*
 * Exercises the loupe's inspector tabs on a real JPEG. SetUp runs LoupeFixture's SetUp, writes and
 * opens a one-photo folder, focuses the photo and enters the loupe, then waits for the
 * full-resolution image. The tests choose, switch off and clear a preset through the card's menu,
 * rest the pointer on a preset tile, and type an exposure value. Each is judged by the info bar's
 * preset label and the centre pixel of the loader's image. A subclass adds a second photo to check
 * that hidden tabs do no work for a newly focused photo until shown, and that tearing down the
 * loupe mid-load does not stop the next one from loading.
 */
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "loupe/LoupeFixtures.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/ToggleSwitch.h"
#include "views/inspectors/AdjustmentSlider.h"
#include "views/inspectors/EditInspector.h"
#include "views/inspectors/HistogramView.h"
#include "views/inspectors/MetadataInspector.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeView.h"
#include "views/presets/CurrentPresetCard.h"
#include "views/presets/PresetGridView.h"
#include "views/presets/PresetInspector.h"

using namespace sorvela;
using sorvela::test::waitUntil;

namespace {

// The loupe's Edit and Presets tabs on one real photo.
class LoupeTabsTest : public test::LoupeFixture {
protected:
    using Tab = LibraryViewModel::InspectorTab;

    void SetUp() override {
        LoupeFixture::SetUp();
        QDir().mkpath(dir.filePath("card"));
        test::writeJpeg(dir.filePath("card/IMG_0001.JPG"), 1200, 800);
        open(dir.filePath("card"));
        library->setFocusedID(library->visibleItems().front().url);
        enterLoupe({1400, 900});
        ASSERT_TRUE(waitUntil([&] { return view->loader().isFullResolution(); }, 20000));
    }

    // Finds the first widget of type T under the slot for that tab, or null when there is none.
    template <class T>
    T* inTab(Tab tab) const {
        return view->inspectorSlot(tab)->findChild<T*>();
    }
    // The preset the info bar names; empty while it names none.
    QString presetInfo() const {
        const QLabel* label = view->imageArea()->infoBar()->presetLabel();
        // The label's text is ignored while the label is hidden, so text left over from an earlier
        // preset does not count.
        return label->isVisibleTo(view->imageArea()->infoBar()) ? label->text() : QString();
    }
    QRgb centrePixel() const {
        const QImage& image = view->loader().image();
        // Reads the loader's image, which shows the applied preset and edits, so comparing this
        // pixel before and after a change tells whether the change reached the photo.
        return image.pixel(image.width() / 2, image.height() / 2);
    }
};

TEST_F(LoupeTabsTest, ThePresetsTabChoosesDosesAndClearsALook) {
    library->toggleInspector(Tab::presets);
    auto* card = inTab<CurrentPresetCard>(Tab::presets);
    ASSERT_TRUE(card && card->isVisible());
    auto* menuButton = card->findChild<QToolButton*>();
    EXPECT_EQ(menuButton->text(), "No Preset");
    EXPECT_FALSE(card->findChild<ToggleSwitch*>()->isEnabled());

    const QRgb asShot = centrePixel();
    const PresetStore::Category& category = presets->builtInCategories().front();
    const DevelopPreset& chosen = category.presets.front();
    // Emitting aboutToShow by hand makes the menu fill in its actions without a popup being
    // opened.
    menuButton->menu()->aboutToShow();
    QMenu* submenu = nullptr;
    // Keeps the submenu of the last action titled with the category's name; if no action matches,
    // the pointer stays null and the assert below fails.
    for (QAction* action : menuButton->menu()->actions()) {
        if (action->text() == category.name) {
            submenu = action->menu();
        }
    }
    ASSERT_TRUE(submenu);
    submenu->actions().front()->trigger();

    EXPECT_EQ(menuButton->text(), chosen.title());
    EXPECT_TRUE(presets->expandedCategories().contains(category.name));
    // A preset chosen from the menu is shown at an amount of 50%.
    EXPECT_TRUE(waitUntil([&] { return presetInfo() == chosen.title() + " 50%"; }));
    // Waiting for full resolution as well keeps a lower-resolution image from being compared with
    // the as-shot pixel.
    EXPECT_TRUE(waitUntil([&] { return view->loader().isFullResolution() && centrePixel() != asShot; }, 60000));

    // Switched off, the photo shows as shot and the amount cannot be moved.
    presets->setEnabled(false);
    EXPECT_TRUE(waitUntil([&] { return view->loader().isFullResolution() && centrePixel() == asShot; }, 60000));
    EXPECT_FALSE(card->findChild<QSlider*>()->isEnabled());
    EXPECT_EQ(CurrentPresetCard::subtitle(*presets), category.name + " · showing original");

    card->findChild<QPushButton*>()->click();  // Clear
    EXPECT_EQ(menuButton->text(), "No Preset");
}

TEST_F(LoupeTabsTest, RestingOnATilePreviewsItInTheInfoBar) {
    // Expanding the first built-in category puts its tiles in the grid, so the hovered preset has
    // a cell.
    presets->setExpandedCategories({presets->builtInCategories().front().name});
    library->toggleInspector(Tab::presets);
    auto* grid = inTab<PresetGridView>(Tab::presets);
    ASSERT_TRUE(grid && grid->isVisible());
    // Shown, the panel fetches the photo its tiles preview on, which sets their size.
    ASSERT_TRUE(waitUntil([&] { return grid->source().has_value(); }, 30000));
    const DevelopPreset& hovered = presets->builtInCategories().front().presets.front();
    // The tiles grow to show the photo once its thumbnail arrives: rest where the tile stays.
    ASSERT_TRUE(waitUntil([&] { return !grid->cellImage(hovered.id()).isNull(); }, 20000));
    const auto rect = grid->cellRect(hovered.id());
    ASSERT_TRUE(rect);
    // No preset is chosen in this test, so the info bar names none until the pointer rests on a
    // tile.
    EXPECT_EQ(presetInfo(), "");
    QTest::mouseMove(grid->viewport(), rect->center());
    EXPECT_TRUE(waitUntil([&] { return presetInfo().startsWith(hovered.title()); }, 10000));
    // Moving onto the image area leaves the tile, which ends the preview.
    QTest::mouseMove(view->imageArea(), view->imageArea()->rect().center());
    EXPECT_TRUE(waitUntil([&] { return presetInfo() == ""; }, 10000));
}

TEST_F(LoupeTabsTest, TheEditTabMeasuresTheShownImageAndEditsTheShot) {
    library->toggleInspector(Tab::edit);
    auto* edit = inTab<EditInspector>(Tab::edit);
    ASSERT_TRUE(edit && edit->isVisible());
    EXPECT_TRUE(edit->isEditing());
    EXPECT_TRUE(waitUntil([&] { return edit->histogramView()->histogram().has_value(); }, 30000));
    EXPECT_FALSE(edit->resetButton()->isEnabled());
    // There are six sliders, and the first is the one used as exposure.
    EXPECT_EQ(edit->sliders().size(), 6);

    const QRgb before = centrePixel();
    AdjustmentSlider* exposure = edit->sliders().front();
    // Clicking the value opens an editable field. The typed 1,5 with a comma is read as 1.5 and
    // shown signed with two decimals.
    exposure->valueButton()->click();
    exposure->valueField()->setText("1,5");
    QTest::keyClick(exposure->valueField(), Qt::Key_Return);
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");
    EXPECT_TRUE(edit->resetButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return view->loader().isFullResolution() && centrePixel() != before; }, 60000));
}

// The three tabs do their work (reading the file's metadata, measuring a histogram,
// fetching the tiles' thumbnail) only while they are on screen, and catch up with the
// focused photo when they are shown again.
class LoupeHiddenTabsTest : public LoupeTabsTest {
protected:
    // The second photo is written before the base SetUp opens the folder, so the library lists
    // both photos and still focuses IMG_0001 first.
    void SetUp() override {
        // A second photo beside the first, which the loupe opens on.
        QDir().mkpath(dir.filePath("card"));
        test::writeJpeg(dir.filePath("card/IMG_0002.JPG"), 800, 1200);
        LoupeTabsTest::SetUp();
        ASSERT_EQ(library->focusedID(), photo(1));
    }

    // The number is one-based: photo(1) is the first visible item.
    QString photo(int number) const { return library->visibleItems()[number - 1].url; }
    QString name(int number) const { return QFileInfo(photo(number)).fileName(); }
    // The file the Info tab names.
    QString infoFile() const {
        // Item 0 is taken as the photo section. Column 1 of its first row holds the file name, and
        // the result is empty until the tab has read the file.
        const QStandardItem* photoSection = inTab<MetadataInspector>(Tab::info)->model()->item(0);
        return photoSection && photoSection->rowCount() > 0 ? photoSection->child(0, 1)->text()
                                                            : QString();
    }
    QString tilesPhoto() const {
        const auto& source = inTab<PresetInspector>(Tab::presets)->grid()->source();
        return source ? source->path : QString();
    }
    // toggleInspector is called only when this tab is not already showing, so asking for a shown
    // tab leaves it shown.
    void show(Tab tab) {
        if (!library->showsInspector() || library->inspectorTab() != tab) {
            library->toggleInspector(tab);
        }
    }
};

TEST_F(LoupeHiddenTabsTest, HiddenTabsWaitAndCatchUpWhenShown) {
    auto* edit = inTab<EditInspector>(Tab::edit);
    show(Tab::info);
    ASSERT_TRUE(waitUntil([&] { return infoFile() == name(1); }));
    show(Tab::edit);
    ASSERT_TRUE(waitUntil([&] { return edit->histogramView()->histogram().has_value(); }, 30000));
    show(Tab::presets);
    ASSERT_TRUE(waitUntil([&] { return tilesPhoto() == photo(1); }, 30000));
    library->setShowsInspector(false);
    // The histogram count is taken once the inspector is hidden; it is the baseline the hidden
    // Edit tab must not pass.
    const int histograms = edit->histogramsComputed();

    library->setFocusedID(photo(2));
    ASSERT_TRUE(waitUntil([&] {
        return view->loader().isFullResolution() && view->loader().key()->photo == photo(2);
    }, 20000));
    // Gives the hidden tabs time to react to the new photo, so the checks below would catch any
    // work they do.
    test::spin(200);
    EXPECT_EQ(infoFile(), name(1)) << "the hidden Info tab read the new photo";
    EXPECT_EQ(edit->histogramsComputed(), histograms) << "the hidden Edit tab measured";
    EXPECT_EQ(tilesPhoto(), photo(1)) << "the hidden Presets tab fetched a thumbnail";

    show(Tab::info);
    EXPECT_TRUE(waitUntil([&] { return infoFile() == name(2); }));
    show(Tab::edit);
    EXPECT_TRUE(waitUntil([&] { return edit->histogramsComputed() > histograms; }, 30000));
    show(Tab::presets);
    EXPECT_TRUE(waitUntil([&] { return tilesPhoto() == photo(2); }, 30000));
}

// Leaving the loupe while the tabs are still loading for a new photo: what they asked
// for arrives after they have gone and is dropped.
TEST_F(LoupeHiddenTabsTest, LeavingTheLoupeWhileTheTabsLoadDropsTheirResults) {
    // For each tab in turn, the loop shows it and switches the photo so the tab starts loading. It
    // then destroys the loupe at once, lets late results arrive for 300 ms, and enters the loupe
    // again.
    for (const Tab tab : {Tab::presets, Tab::edit, Tab::info}) {
        show(tab);
        // Alternates between the two photos so every pass asks for new work.
        library->setFocusedID(library->focusedID() == photo(1) ? photo(2) : photo(1));
        view.reset();
        test::spin(300);
        enterLoupe({1400, 900});
    }
    // The loupe entered last must still reach full resolution after the earlier results were
    // dropped.
    ASSERT_TRUE(waitUntil([&] { return view->loader().isFullResolution(); }, 20000));
}

}  // namespace
