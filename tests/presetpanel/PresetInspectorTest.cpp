/*
 * Drives the preset inspector panel end to end against a real preset store, library view model and
 * tile renderer, all kept in a temporary folder. The fixture writes a built-in catalogue, points
 * the store's imported-preset folder at Presets inside that folder and replaces folder reveals
 * with a lambda that does nothing, so SetUp must run before a panel is made. Tests cover the
 * sections built from store state and search text, background tile rendering and its pause while
 * hidden, importing by dialog or drop, removing to the trash, hover previews and how the search
 * field yields keyboard focus.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "utilities/PresetTileRenderer.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/AlertDialog.h"
#include "views/common/SearchFocus.h"
#include "views/presets/PresetGridView.h"
#include "views/presets/PresetInspector.h"
#include "views/presets/PresetSearchField.h"

namespace sorvela {
namespace {

// Two built-in categories, Warm with two presets and Mono with one, which the headers show as
// [Warm 2] and [Mono 1]; Silver's grayscale setting lets a test check for equal colour channels.
const char* const builtIns = R"({"categories":[
  {"name":"Warm","presets":[
    {"name":"Golden","description":"Soft golden light","settings":{"Temperature":6500,"Saturation":30}},
    {"name":"Amber","description":"","settings":{"Exposure2012":0.6}}]},
  {"name":"Mono","presets":[{"name":"Silver","description":"","settings":{"ConvertToGrayscale":true}}]}]})";

// Returns a minimal Develop .lrtemplate with the given title and two settings, as UTF-8 bytes
// ready to write into an import folder.
QByteArray lrtemplate(const QString& title) {
    return QStringLiteral(R"(s = { title = "%1", type = "Develop", value = { settings = { Exposure2012 = 0.5, Saturation = -40, }, }, })")
        .arg(title)
        .toUtf8();
}

// Flattens sections into one string per row so a whole grid compares in one assertion: a titled
// section becomes "[title count]" plus " v" when expanded, " >" when collapsed and nothing when
// expansion is unset; preset cells give their title, other cells their identity such as "original"
// or "import".
QStringList identities(const QList<PresetGridSection>& sections) {
    QStringList out;
    for (const PresetGridSection& section : sections) {
        if (!section.title.isEmpty()) {
            out << QStringLiteral("[%1 %2%3]")
                       .arg(section.title)
                       .arg(section.count)
                       .arg(section.isExpanded ? (*section.isExpanded ? " v" : " >") : "");
        }
        for (const PresetGridCell& cell : section.cells) {
            out << (cell.kind == PresetGridCell::Kind::preset ? cell.preset->title() : cell.identity());
        }
    }
    return out;
}

class PresetInspectorTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last and its files outlive every member built from its
    // paths.
    QTemporaryDir dir;
    // Settings stored as JSON in the temp folder and shared by store, library and panel, so
    // expansion and preview choices show up in assertions.
    UserDefaults defaults{dir.filePath("settings.json")};
    std::unique_ptr<PresetStore> store;
    std::unique_ptr<LibraryViewModel> library;
    // Its constructor's 2 matches the renderer test's check that at most 2 renders run at once.
    PresetTileRenderer renderer{2};

    // The catalogue is written before the store is built, since the store is given its path at
    // construction.
    void SetUp() override {
        test::writeFile(dir.filePath("BuiltIn.json"), builtIns);
        store = std::make_unique<PresetStore>(
            PresetStore::Locations{dir.filePath("Presets"), dir.filePath("BuiltIn.json"), &defaults});
        store->setFolderRevealer([](const QString&) {});
        library = std::make_unique<LibraryViewModel>(LibraryDesktop{}, &defaults);
    }

    // A folder of photos (IMG_0001.JPG and up, each of its own colours), scanned, with
    // the first one focused.
    void focusAPhoto(int photos = 1) {
        QDir().mkpath(dir.filePath("card"));
        for (int number = 1; number <= photos; ++number) {
            QImage photo(600, 400, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                for (int x = 0; x < photo.width(); ++x) {
                    // Blue is 128 / number, so photos differ: 128 for the first, 64 for the
                    // second.
                    photo.setPixel(x, y, qRgb(x * 255 / 600, y * 255 / 400, 128 / number));
                }
            }
            // A failed save returns from this helper only; the calling test carries on.
            ASSERT_TRUE(photo.save(
                dir.filePath(
                    QStringLiteral("card/IMG_%1.JPG").arg(number, 4, 10, QLatin1Char('0'))),
                "JPEG", 90));
        }
        library->setSourceURL(dir.filePath("card"));
        // Scanning runs in the background, so the helper waits until every photo is listed before
        // focusing the first.
        ASSERT_TRUE(test::waitUntil([&] { return library->visibleItems().size() == photos; }));
        library->setFocusedID(library->visibleItems().first().url);
    }

    // Finds a bar button by accessible name; when none matches it records a test failure and
    // returns null.
    static QToolButton* barButton(PresetInspector& panel, const QString& name) {
        for (QToolButton* button : panel.findChildren<QToolButton*>()) {
            if (button->accessibleName() == name) {
                return button;
            }
        }
        ADD_FAILURE() << "no button " << name.toStdString();
        return nullptr;
    }

    // Shown at 280 × 700 with no parent, so the grid lays out, tiles render and the test owns the
    // window.
    std::unique_ptr<PresetInspector> makePanel() {
        auto panel = std::make_unique<PresetInspector>(*library, *store, nullptr, &renderer, &defaults);
        panel->resize(280, 700);
        panel->show();
        return panel;
    }
};

TEST_F(PresetInspectorTest, SectionsFollowImportsExpansionAndSearch) {
    // Nothing imported: no header, "None" and the import cell, then closed categories.
    EXPECT_EQ(identities(PresetInspector::sections(*store, "")),
              (QStringList{"original", "import", "[Warm 2 >]", "[Mono 1 >]"}));
    // Blank queries count as no search.
    EXPECT_EQ(identities(PresetInspector::sections(*store, "  \t")),
              identities(PresetInspector::sections(*store, "")));

    // Expanding Warm and importing one file adds an Imported section first; reload makes the store
    // read the new file.
    store->setExpandedCategories({"Warm"});
    test::writeFile(dir.filePath("Presets/Gold Rush.lrtemplate"), lrtemplate("Gold Rush"));
    store->reload();
    EXPECT_EQ(identities(PresetInspector::sections(*store, "")),
              (QStringList{"[Imported 1]", "original", "Gold Rush", "[Warm 2 v]", "Golden", "Amber",
                           "[Mono 1 >]"}));

    // Searching shows matches only, every section open and without a chevron; case and
    // accents do not matter.
    EXPECT_EQ(identities(PresetInspector::sections(*store, " GÓLD ")),
              (QStringList{"[Imported 1]", "Gold Rush", "[Warm 1]", "Golden"}));
    // A query matching nothing gives no sections at all, not empty headers.
    EXPECT_TRUE(PresetInspector::sections(*store, "zzz").isEmpty());
}

TEST_F(PresetInspectorTest, TilesRenderThePhotoThroughTheirPresets) {
    focusAPhoto();
    // Both categories are opened so their tiles exist, and amount 1 applies presets fully so
    // Golden's tile differs from the original.
    store->setExpandedCategories({"Warm", "Mono"});
    store->setAmount(1);
    auto panel = makePanel();
    PresetGridView* grid = panel->grid();
    const QString golden = store->builtInCategories()[0].presets[0].id();
    const QString silver = store->builtInCategories()[1].presets[0].id();
    // Tiles render in the background; this waits up to 60 s for the three tiles checked below.
    ASSERT_TRUE(test::waitUntil([&] {
        return !grid->cellImage("original").isNull() && !grid->cellImage(golden).isNull() &&
               !grid->cellImage(silver).isNull();
    }, 60000));
    const QImage none = grid->cellImage("original");
    EXPECT_NE(grid->cellImage(golden), none);
    // Silver converts to grayscale, so a pixel of its tile has equal red, green and blue.
    const QRgb mono = grid->cellImage(silver).pixel(100, 60);
    EXPECT_EQ(qRed(mono), qGreen(mono));
    EXPECT_EQ(qGreen(mono), qBlue(mono));

    // Switching previews off takes the photo away from every tile at once.
    barButton(*panel, "Preview Thumbnails")->click();
    // The toggle is also stored under presetPreviews in the shared defaults.
    EXPECT_FALSE(panel->showsPreviews());
    EXPECT_EQ(defaults.boolValue("presetPreviews"), false);
}

TEST_F(PresetInspectorTest, AHiddenPanelRendersNothingAndCatchesUpWithTheFocusedPhotoWhenShown) {
    focusAPhoto(2);
    store->setExpandedCategories({"Warm", "Mono"});
    auto panel = makePanel();
    PresetGridView* grid = panel->grid();
    // The renderer is idle once nothing is queued or running; requests are counted only from this
    // state.
    const auto settled = [&] {
        return renderer.queuedCount() == 0 && renderer.runningCount() == 0;
    };
    const QString golden = store->builtInCategories()[0].presets[0].id();
    ASSERT_TRUE(
        test::waitUntil([&] { return !grid->cellImage(golden).isNull() && settled(); }, 60000));

    // Another tab is shown, while another window drags the amount, presets are imported
    // and the focus moves on.
    panel->hide();
    // From here on, the amount change, reload and focus move made while hidden must add no render
    // requests.
    const int requestsBefore = renderer.requestCount();
    store->setAmount(0.4);
    test::writeFile(dir.filePath("Presets/Gold Rush.lrtemplate"), lrtemplate("Gold Rush"));
    store->reload();
    library->moveFocus(LibraryViewModel::MoveDirection::right);
    const QString second = *library->focusedID();
    // Gives deferred work 300 ms, so a render scheduled despite hiding would show in the count.
    QTest::qWait(300);
    EXPECT_EQ(renderer.requestCount(), requestsBefore);

    // Shown again, each tile on screen renders once, from the photo focused now.
    panel->show();
    // Shown again, the grid must take the newly focused second photo as its source.
    ASSERT_TRUE(
        test::waitUntil([&] { return grid->source() && grid->source()->path == second; }, 20000));
    ASSERT_TRUE(test::waitUntil(settled, 60000));
    // The negative lookahead keeps each visible cell except the original and import cells, leaving
    // only preset tiles.
    const QStringList tiles =
        grid->visibleCells().filter(QRegularExpression("^(?!original$|import$)"));
    EXPECT_EQ(tiles.size(), 4);  // the import and three built-in presets
    // One request per tile means the changes made while hidden were folded into a single render
    // each, not replayed.
    EXPECT_EQ(renderer.requestCount() - requestsBefore, tiles.size());
}

TEST_F(PresetInspectorTest, ImportsReportProblemsAndRemoveTrashesImportedOnly) {
    auto panel = makePanel();
    test::writeFile(dir.filePath("in/One.lrtemplate"), lrtemplate("One"));
    test::writeFile(dir.filePath("in/Two.lrtemplate"), lrtemplate("Two"));
    test::writeFile(dir.filePath("in/Broken.lrtemplate"), "s = { title = ");
    // Stands in for the file dialog, returning three paths with the broken file between two good
    // ones.
    store->setImportPanel([&] {
        return std::optional(QStringList{dir.filePath("in/One.lrtemplate"), dir.filePath("in/Broken.lrtemplate"),
                                         dir.filePath("in/Two.lrtemplate")});
    });
    store->chooseAndImport();
    // Two presets load while the broken file is skipped, and the last good file imported becomes
    // the selection.
    ASSERT_TRUE(test::waitUntil([&] { return store->presets().size() == 2; }));
    EXPECT_EQ(store->selectedID(), "Two.lrtemplate");
    EXPECT_EQ(identities(panel->grid()->sections()).mid(0, 4),
              (QStringList{"[Imported 2]", "original", "One", "Two"}));
    // The broken file raises an alert titled Preset Problem naming it; accepting the alert clears
    // the store's load error.
    ASSERT_TRUE(panel->alert());
    EXPECT_EQ(panel->alert()->title(), "Preset Problem");
    EXPECT_TRUE(panel->alert()->message().contains("Broken.lrtemplate"));
    panel->alert()->accept();
    EXPECT_EQ(store->loadError(), std::nullopt);

    QToolButton* remove = barButton(*panel, "Remove Preset");
    EXPECT_TRUE(remove->isEnabled());
    // Empties the home trash first so the removed file can be found there under files/ by name.
    QDir(Trash::homeTrashFolder()).removeRecursively();
    remove->click();
    EXPECT_FALSE(QFile::exists(dir.filePath("Presets/Two.lrtemplate")));
    EXPECT_TRUE(QFile::exists(Trash::homeTrashFolder() + "/files/Two.lrtemplate"));
    // Remove is disabled for a built-in preset and when nothing is selected, so only imported
    // presets can be trashed.
    store->setSelectedID(store->builtInCategories()[0].presets[0].id());
    EXPECT_FALSE(remove->isEnabled());
    store->setSelectedID(std::nullopt);
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(PresetInspectorTest, DropImportsCopiesAndLeavesTheOriginals) {
    auto panel = makePanel();
    test::writeFile(dir.filePath("dropped/A.lrtemplate"), lrtemplate("A"));
    test::writeFile(dir.filePath("dropped/notes.txt"), "not a preset");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath("dropped"))});
    // The drag offers copy and move; the panel accepts the folder and chooses copy, so the dropped
    // files stay where they were.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.get(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Only A.lrtemplate is imported from the folder; notes.txt is not a preset, so the count stops
    // at 1.
    ASSERT_TRUE(test::waitUntil([&] { return store->presets().size() == 1; }));
    EXPECT_TRUE(QFile::exists(dir.filePath("dropped/A.lrtemplate")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Presets/A.lrtemplate")));
}

TEST_F(PresetInspectorTest, RestingOnATileStartsItsPreviewAndLeavingOrHidingItEndsIt) {
    store->setExpandedCategories({"Warm"});
    auto panel = makePanel();
    PresetGridView* grid = panel->grid();
    const QString golden = store->builtInCategories()[0].presets[0].id();
    const QString amber = store->builtInCategories()[0].presets[1].id();
    const auto goldenRect = grid->cellRect(golden);
    const auto amberRect = grid->cellRect(amber);
    // Both rects must exist, which needs Warm expanded before the panel is made.
    ASSERT_TRUE(goldenRect && amberRect);

    // Crossing a tile quicker than the delay starts nothing; resting on one starts it.
    QSignalSpy previews(store.get(), &PresetStore::hoveredIDChanged);
    // The pointer passes Amber and lands on Golden at once, so no preview may begin before the
    // hover delay.
    QTest::mouseMove(grid->viewport(), amberRect->center());
    QTest::mouseMove(grid->viewport(), goldenRect->center());
    EXPECT_EQ(store->hoveredID(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return store->hoveredID() == golden; }, 10000));
    // The spy saw a single change, so Amber never started a preview.
    EXPECT_EQ(previews.count(), 1);

    // The search hides the tile under the resting pointer: its preview ends.
    QCursor::setPos(grid->viewport()->mapToGlobal(goldenRect->center()));
    panel->searchField()->setQuery("Amber");
    EXPECT_EQ(store->hoveredID(), std::nullopt);

    // "zzz" finds nothing: the placeholder names the query as typed.
    panel->searchField()->setQuery("zzz ");
    // The placeholder quotes the query as typed, trailing space kept, inside curly quotes.
    EXPECT_TRUE(panel->placeholderText().contains("“zzz ”"));
}

// A window moved under a resting pointer sends no pointer event over the view: the tile
// that slid away from the pointer must still end its preview and take its tooltip along.
TEST_F(PresetInspectorTest, AWindowMovedFromUnderARestingPointerEndsThePreview) {
    store->setExpandedCategories({"Warm"});
    auto panel = makePanel();
    // The test reads global positions and moves the window, so it waits until the window is on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    PresetGridView* grid = panel->grid();
    const QString golden = store->builtInCategories()[0].presets[0].id();
    const auto goldenRect = grid->cellRect(golden);
    ASSERT_TRUE(goldenRect);
    const QPoint pointer = grid->viewport()->mapToGlobal(goldenRect->center());
    QCursor::setPos(pointer);
    QTest::mouseMove(grid->viewport(), goldenRect->center());
    ASSERT_TRUE(test::waitUntil([&] { return store->hoveredID() == golden; }, 10000));
    // Sends the tooltip request straight to the viewport so a tooltip is up before the window
    // moves.
    QHelpEvent help(QEvent::ToolTip, goldenRect->center(), pointer);
    QApplication::sendEvent(grid->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());

    // The window slides down until the pointer is over its top edge, above the grid.
    panel->move(panel->x(), pointer.y() - 4);
    // The move may take effect later, so the test waits for the new position.
    ASSERT_TRUE(test::waitUntil([&] { return panel->pos().y() == pointer.y() - 4; }));
    // The cursor itself never moved; only the window did, so no mouse event reached the grid.
    ASSERT_EQ(QCursor::pos(), pointer);
    EXPECT_EQ(store->hoveredID(), std::nullopt);
    // Hidden tooltips fade out for a moment; left alone this one would stay 10 s.
    EXPECT_TRUE(test::waitUntil([] { return !QToolTip::isVisible(); }, 2000));
}

TEST_F(PresetInspectorTest, SearchFieldHandsBackAFocusItDidNotAskFor) {
    // The panel sits in the loupe's sidebar, which hides and shows it with its tab.
    QWidget window;
    // Parented to the window, which owns and deletes it.
    auto* panel = new PresetInspector(*library, *store, &window, &renderer, &defaults);
    panel->resize(280, 700);
    QLineEdit* edit = panel->searchField()->lineEdit();
    // Counts each time the shared SearchFocus reports keys handed back.
    QSignalSpy handBacks(&SearchFocus::shared(), &SearchFocus::keysHandedBack);
    // Showing the window puts the keyboard focus into the only text field: not asked for.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus given on showing was not asked for, so it is handed back once and not held.
    EXPECT_EQ(handBacks.count(), 1);
    EXPECT_FALSE(SearchFocus::shared().isHeld(&window));

    // A second focus while the panel stays visible is taken.
    edit->clearFocus();
    // A tab focus after clearing counts as asked for, so SearchFocus holds it.
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(SearchFocus::shared().isHeld(&window));
    QTest::keyClicks(edit, "gold");
    EXPECT_EQ(panel->searchField()->query(), "gold");
    // Return keeps the typed query but releases the hold.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(panel->searchField()->query(), "gold");
    EXPECT_FALSE(SearchFocus::shared().isHeld(&window));

    // Hidden and shown again, the hand-back is armed once more.
    panel->hide();
    panel->show();
    edit->setFocus(Qt::TabFocusReason);
    // Hiding and showing re-arms the hand-back: the first focus after showing is handed back
    // again, the second count.
    EXPECT_EQ(handBacks.count(), 2);
    edit->clearFocus();
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(SearchFocus::shared().isHeld(&window));
    // Escape clears the query, takes focus from the line edit and releases the hold.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(panel->searchField()->query(), "");
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(SearchFocus::shared().isHeld(&window));
}

}  // namespace
}  // namespace sorvela
