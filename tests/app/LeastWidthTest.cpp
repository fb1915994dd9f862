#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

#include "app/MainWindow.h"
#include "app/SorvelaApp.h"
#include "support/AppWindows.h"
#include "support/TestSupport.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/BusyIndicator.h"
#include "views/common/ElidedLabel.h"
#include "views/filterbar/FilterBar.h"
#include "views/filterbar/FilterChip.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/shell/LibraryContentView.h"
#include "views/shell/RootView.h"

namespace sorvela {
namespace {

using ViewMode = LibraryViewModel::ViewMode;

const QString longName = QStringLiteral(
    "BBstart_family_reunion_lakeside_picnic_grandparents_cousins_and_the_dog_summer_2024.jpg");
const QString longPresetTitle =
    QStringLiteral("Cinematic Teal and Orange with Faded Shadows and Warm Skin Tones");

// A label shows its whole text, or says with "…" that it gives some of it up.
void expectNotCut(const QLabel* label) {
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label)) {
        const QString shown = elided->shownText();
        EXPECT_TRUE(shown == label->text() || shown.contains(u'…'))
            << label->text().toStdString() << " shown as " << shown.toStdString();
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
        return;
    }
    EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(label->text()),
              label->contentsRect().width() + 0.5)
        << label->text().toStdString() << " cut at " << label->width() << " px";
}

// At its least width, with the inspector open, a main window cuts no text at an edge, in
// the grid and in the loupe, for camera names and long ones, built-in presets and long
// imported ones; and the grid and the loupe need the same width, so that switching
// between them never widens the window.
TEST(LeastWidth, AMainWindowAtItsLeastWidthCutsNoTextAtAnEdge) {
    QTemporaryDir folder;
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const QString& name :
         {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG"), longName}) {
        ASSERT_TRUE(image.save(folder.filePath(name), "JPEG"));
    }
    // A card of several kinds: each gets its chip in the grid's filter bar.
    for (const char* name : {"IMG_0003.HEIC", "DSC_0004.ARW", "MVI_0005.MOV"}) {
        test::writeFile(folder.filePath(name), QByteArray(64, 'x'));
    }

    SorvelaApp app(test::quietDesktop());
    PresetStore& presets = app.presetStore();
    const QString presetFile = QDir(presets.folder()).filePath("long title.lrtemplate");
    ASSERT_TRUE(QDir().mkpath(presets.folder()));
    test::writeFile(
        presetFile,
        QStringLiteral(
            R"(s = { title = "%1", type = "Develop", value = { settings = { Exposure2012 = 0.5, }, }, })")
            .arg(longPresetTitle)
            .toUtf8());
    presets.reload();
    auto* window = static_cast<MainWindow*>(app.openMainWindow());
    LibraryViewModel& library = app.library();
    library.setSourceURL(folder.path());
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->rootView()->detailState() == RootView::DetailState::content; }));
    ASSERT_TRUE(test::waitUntil([&] { return library.visibleItems().size() == 6; }));
    library.setShowsInspector(true);
    library.setInspectorTab(LibraryViewModel::InspectorTab::info);
    presets.setAmount(0.5);

    struct Case {
        const char* what;
        ViewMode mode;
        QString photo;
        QString presetID;
    };
    const QList<Case> cases{
        {"grid", ViewMode::grid, "IMG_0001.JPG", "builtin/Natural/Soft Daylight"},
        {"loupe, camera name, built-in preset", ViewMode::loupe, "IMG_0001.JPG",
         "builtin/Natural/Soft Daylight"},
        {"loupe, long name, built-in preset", ViewMode::loupe, longName,
         "builtin/Natural/Soft Daylight"},
        {"loupe, long name, long preset", ViewMode::loupe, longName, "long title.lrtemplate"},
    };
    std::optional<int> leastWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presets.setSelectedID(c.presetID);
        ASSERT_TRUE(presets.activePreset().has_value());
        library.setFocusedID(folder.filePath(c.photo));
        library.setViewMode(c.mode);
        // As narrow as it goes.
        window->resize(1, window->height());
        ASSERT_TRUE(test::waitUntil([&] {
            window->resize(1, window->height());
            QCoreApplication::processEvents();
            return window->width() == window->minimumSizeHint().width();
        }));
        if (!leastWidth) {
            leastWidth = window->width();
        }
        EXPECT_EQ(window->width(), *leastWidth) << "the least width changed in the " << c.what;

        if (c.mode == ViewMode::grid) {
            auto* bar = window->findChild<FilterBar*>();
            ASSERT_NE(bar, nullptr);
            ASSERT_EQ(bar->fileTypeChips().size(), 4);
            auto* area = bar->findChild<QScrollArea*>();
            for (FilterChip* chip : bar->fileTypeChips()) {
                const QRect inView(chip->mapTo(area->viewport(), QPoint()), chip->size());
                EXPECT_TRUE(area->viewport()->rect().contains(inView))
                    << chip->title().toStdString() << " is cut off";
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->title().toStdString();
            }
            continue;
        }
        LoupeInfoBar* bar = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            bar = window->findChild<LoupeInfoBar*>();
            return bar != nullptr && bar->isVisible() && bar->nameLabel()->text() == c.photo &&
                   bar->zoomLabel()->isVisible() && bar->presetLabel()->isVisible() &&
                   !bar->loadingIndicator()->isVisible();
        }));
        const QRect inArea(bar->pos(), bar->size());
        EXPECT_TRUE(bar->parentWidget()->rect().contains(inArea)) << "the bar sticks out";
        EXPECT_GE(bar->width(), bar->minimumSizeHint().width());
        for (QLabel* label : bar->findChildren<QLabel*>()) {
            if (label->isVisibleTo(bar) && !label->text().isEmpty()) {
                expectNotCut(label);
            }
        }
        // A camera's name and a built-in preset show whole; a long name gives way first.
        if (c.photo == "IMG_0001.JPG") {
            EXPECT_EQ(static_cast<ElidedLabel*>(bar->nameLabel())->shownText().toStdString(),
                      c.photo.toStdString());
        }
        if (c.presetID.startsWith("builtin/")) {
            EXPECT_EQ(static_cast<ElidedLabel*>(bar->presetLabel())->shownText().toStdString(),
                      "Soft Daylight 50%");
        }
    }
    library.setViewMode(ViewMode::grid);
    library.setSourceURL(std::nullopt);
    presets.setSelectedID(std::nullopt);
    presets.setAmount(1.0);
    QFile::remove(presetFile);
    presets.reload();
}

// A main window at its least width on a folder of a dozen file types: more chips than its
// filter bar's strip shows at once.
struct TwelveFileTypes {
    const QStringList types{"ARW", "CR2", "CR3", "DNG", "HEIC", "HIF",
                            "JPG", "MOV", "MP4", "NEF", "RAF", "RW2"};
    QTemporaryDir folder;
    SorvelaApp app{test::quietDesktop()};
    MainWindow* window = nullptr;
    FilterBar* bar = nullptr;
    QScrollArea* area = nullptr;

    void open() {
        for (const QString& type : types) {
            test::writeFile(folder.filePath("IMG_0001." + type), QByteArray(64, 'x'));
        }
        window = static_cast<MainWindow*>(app.openMainWindow());
        LibraryViewModel& library = app.library();
        library.setHiddenExtensions({});
        library.setSourceURL(folder.path());
        ASSERT_TRUE(test::waitUntil([&] { return library.visibleItems().size() == types.size(); }));
        library.setViewMode(ViewMode::grid);
        ASSERT_TRUE(test::waitUntil([&] {
            window->resize(1, window->height());
            QCoreApplication::processEvents();
            return window->width() == window->minimumSizeHint().width();
        }));
        bar = window->findChild<FilterBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->fileTypeChips().size(), types.size());
        area = bar->findChild<QScrollArea*>();
    }

    ~TwelveFileTypes() { app.library().setSourceURL(std::nullopt); }
};

// Twelve file types do not fit the strip of a window at its least width. A mouse wheel
// turns vertically, with Shift or without, and either way it brings every chip into
// view, as does a high-resolution wheel's small steps; the strip shows no scroll bar.
TEST(LeastWidth, EveryFileTypeChipCanBeWheeledIntoView) {
    TwelveFileTypes strip;
    ASSERT_NO_FATAL_FAILURE(strip.open());
    QScrollArea* area = strip.area;
    QScrollBar* sideways = area->horizontalScrollBar();
    FilterChip* last = strip.bar->fileTypeChips().last();
    const auto lastInView = [&] {
        const QRect inView(last->mapTo(area->viewport(), QPoint()), last->size());
        return area->viewport()->rect().contains(inView);
    };
    ASSERT_FALSE(lastInView()) << "the strip is wide enough for every chip";
    EXPECT_FALSE(sideways->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    // A turn towards the user, or left on a sideways wheel, scrolls towards the end.
    const struct {
        const char* what;
        QPoint pixels;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"a wheel", {}, {0, -120}, Qt::NoModifier},
        {"Shift and a wheel", {}, {0, -120}, Qt::ShiftModifier},
        {"a high-resolution wheel", {0, -4}, {0, -24}, Qt::NoModifier},
        {"a sideways wheel", {}, {-120, 0}, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sideways->setValue(0);
        const auto turn = [&](int direction) {
            QWidget* viewport = area->viewport();
            const QPointF at = viewport->rect().center();
            QWheelEvent wheel(at, viewport->mapToGlobal(at), c.pixels * direction,
                              c.angle * direction, Qt::NoButton, c.modifiers, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(viewport, &wheel);
        };
        turn(1);
        EXPECT_GT(sideways->value(), 0);
        for (int i = 0; i < 200 && !lastInView(); ++i) {
            turn(1);
        }
        EXPECT_TRUE(lastInView()) << "at " << sideways->value() << " of " << sideways->maximum();
        const int end = sideways->value();
        turn(-1);
        EXPECT_LT(sideways->value(), end) << "the other way does not scroll back";
    }
    EXPECT_FALSE(sideways->isVisible());
}

// At the least width the chip at the strip's end, clicked off, makes "Show All" appear
// beside the strip, which narrows it. The chip stays in view, so the same place takes the
// click that turns it back on, with no scrolling in between.
TEST(LeastWidth, TheFileTypeChipJustClickedStaysInView) {
    TwelveFileTypes strip;
    ASSERT_NO_FATAL_FAILURE(strip.open());
    MainWindow* window = strip.window;
    QScrollArea* area = strip.area;
    const LibraryViewModel& library = strip.app.library();
    QScrollBar* sideways = area->horizontalScrollBar();
    QPushButton* showAll = strip.bar->showAllButton();
    FilterChip* last = strip.bar->fileTypeChips().last();
    // Where the chip is in the window; it can be clicked there when nothing covers it.
    const auto clickable = [&] {
        const QRect inView(last->mapTo(area->viewport(), QPoint()), last->size());
        const QPoint centre = last->mapTo(window, last->rect().center());
        return area->viewport()->rect().contains(inView) && window->childAt(centre) == last;
    };
    int clicksTaken = 0;
    QObject::connect(last, &FilterChip::clicked, [&] { ++clicksTaken; });
    sideways->setValue(sideways->maximum());
    ASSERT_GT(sideways->value(), 0) << "the strip is wide enough for every chip";
    ASSERT_TRUE(clickable());
    ASSERT_FALSE(showAll->isVisible());

    const struct {
        const char* what;
        bool hidden;  // the chip's file type afterwards
        bool showsAll;
    } clicks[] = {{"off", true, true}, {"back on", false, false}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.what);
        const int stripWidth = area->width();
        const int taken = clicksTaken;
        // Clicked through the window, as a pointer does: whatever is shown there takes it.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          last->mapTo(window, last->rect().center()));
        EXPECT_EQ(clicksTaken, taken + 1) << "the click went elsewhere";
        EXPECT_EQ(library.hiddenExtensions().contains("RW2"), click.hidden);
        // Once the bar is laid out again, with or without "Show All".
        ASSERT_TRUE(test::waitUntil(
            [&] { return showAll->isVisible() == click.showsAll && area->width() != stripWidth; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(clickable()) << "at " << sideways->value() << " of " << sideways->maximum()
                                 << ", the strip " << area->width() << " px wide";
    }
}

}  // namespace
}  // namespace sorvela
