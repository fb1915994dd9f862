/*
 * These tests check the edit inspector's light sliders from the outside. They cover how typed text
 * is parsed and snapped, where a value sits on the slider track, and how values reach the
 * EditStore when they are typed, dragged, set through accessibility or computed by Auto, always
 * for the photo they were made for. The fixture builds a library, preset store and edit store over
 * one temporary folder and UserDefaults file. That shared UserDefaults file is why two inspectors,
 * or one made again, see the same Light section setting. Results of background work, such as the
 * saved file, the histogram and Auto, are polled with test::waitUntil rather than expected at
 * once.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/SearchFocus.h"
#include "views/inspectors/AdjustmentSlider.h"
#include "views/inspectors/CenteredSlider.h"
#include "views/inspectors/EditInspector.h"
#include "views/inspectors/HistogramView.h"

namespace sorvela {
namespace {

using Slider = LightAdjustments::Slider;

// The cases show the rules. A decimal comma is accepted. Values round to the slider's step, so
// contrast gives 20.5 → 21, -0.5 → -1 and 20.4 → 20, and exposure gives 0.004 → 0. Values are
// clamped to the range, so shadows gives 150 → 100 and exposure gives -7 → -5. Surrounding blanks
// are ignored. Anything that is not wholly a finite number gives nullopt.
TEST(AdjustmentSlider, TypedTextCommitsTheNearestStepWithinRange) {
    const struct {
        const char* text;
        Slider slider;
        std::optional<double> value;
    } cases[] = {
        {"1,5", Slider::exposure, 1.5},
        {"+20", Slider::contrast, 20},
        {"20.5", Slider::contrast, 21},
        {"-0.5", Slider::contrast, -1},
        {"20.4", Slider::contrast, 20},
        {"150", Slider::shadows, 100},
        {"-7", Slider::exposure, -5},
        {"0.004", Slider::exposure, 0},
        {" \t-1.25\t", Slider::exposure, -1.25},
        {"abc", Slider::exposure, std::nullopt},
        {"", Slider::whites, std::nullopt},
        {"1.5x", Slider::exposure, std::nullopt},
        {"nan", Slider::exposure, std::nullopt},
        {"inf", Slider::blacks, std::nullopt},
        {"-infinity", Slider::blacks, std::nullopt},
    };
    for (const auto& c : cases) {
        // Streaming the text names the failing case in the report.
        EXPECT_EQ(AdjustmentSlider::typedValue(QString::fromUtf8(c.text), c.slider), c.value)
            << c.text;
    }
}

// The expected numbers fit an inset of 7 px at each end and a track of width minus 14, but at
// least one pixel. For value 0 at width 214: 7 + 200·(0+100)/200 = 107. For width 4: 7 +
// 1·(5+5)/10 = 8.
TEST(CenteredSlider, PositionsKeepTheThumbInsideAndZeroInTheMiddle) {
    EXPECT_DOUBLE_EQ(CenteredSlider::position(-100, -100, 100, 214), 7);
    EXPECT_DOUBLE_EQ(CenteredSlider::position(0, -100, 100, 214), 107);
    EXPECT_DOUBLE_EQ(CenteredSlider::position(100, -100, 100, 214), 207);
    // Narrower than the thumb: a track of one pixel still maps values.
    EXPECT_DOUBLE_EQ(CenteredSlider::position(5, -5, 5, 4), 8);
}

class EditInspectorTest : public ::testing::Test {
protected:
    // Declared before defaults, because members are built in order and defaults takes a path
    // inside this folder.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    std::unique_ptr<LibraryViewModel> library;
    std::unique_ptr<PresetStore> presets;
    // These are pointers so SetUp can build them after defaults exists. Being members, they
    // outlive each test's local inspector, which holds references to them.
    std::unique_ptr<EditStore> edits;

    void SetUp() override {
        library = std::make_unique<LibraryViewModel>(LibraryDesktop{}, &defaults);
        presets = std::make_unique<PresetStore>(
            PresetStore::Locations{dir.filePath("Presets"), dir.filePath("none.json"), &defaults});
        edits = std::make_unique<EditStore>(dir.filePath("Edits.json"));
    }

    // The window is shown and activated because the typing and focus tests depend on an active
    // window. EXPECT rather than ASSERT is used here, since gtest's ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<EditInspector> makeInspector() {
        auto inspector =
            std::make_unique<EditInspector>(*library, *presets, *edits, nullptr, &defaults);
        inspector->resize(280, 700);
        inspector->show();
        inspector->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(inspector.get()));
        return inspector;
    }

    static PhotoItem item(const QString& path) { return PhotoItem{path, 1000, std::nullopt}; }
    // Indexes the rows by the enum's integer value, so sliders() must keep the order of Slider.
    AdjustmentSlider* row(EditInspector& inspector, Slider slider) {
        return inspector.sliders().at(int(slider));
    }
    // Clicking the number opens the field and selecting all makes the text replace the current
    // value. Passing Qt::Key_unknown leaves the field open in the middle of typing.
    void type(AdjustmentSlider* row, const QString& text, Qt::Key end = Qt::Key_Return) {
        row->valueButton()->click();
        QLineEdit* field = row->valueField();
        field->selectAll();
        QTest::keyClicks(field, text);
        if (end != Qt::Key_unknown) {
            QTest::keyClick(field, end);
        }
    }
};

TEST_F(EditInspectorTest, ShowsNothingToEditForNoPhotoAndVideos) {
    auto inspector = makeInspector();
    EXPECT_FALSE(inspector->isEditing());
    // A video and a non-image file both leave nothing to edit. Only the raw file brings up the six
    // sliders, with Reset off while nothing is changed.
    inspector->setItem(item("/card/CLIP.MOV"));
    EXPECT_FALSE(inspector->isEditing());
    inspector->setItem(item("/card/notes.txt"));
    EXPECT_FALSE(inspector->isEditing());
    inspector->setItem(item("/card/IMG_1.CR3"));
    EXPECT_TRUE(inspector->isEditing());
    EXPECT_EQ(inspector->sliders().size(), 6);
    EXPECT_FALSE(inspector->resetButton()->isEnabled());
}

TEST_F(EditInspectorTest, TypedValuesGoToTheShotAndTheFile) {
    auto inspector = makeInspector();
    inspector->setItem(item(dir.filePath("IMG_1.CR3")));
    AdjustmentSlider* exposure = row(*inspector, Slider::exposure);
    type(exposure, "1,5");
    EXPECT_FALSE(exposure->isTyping());
    // Exposure shows a sign and two decimals. After the commit, the inspector no longer holds the
    // search focus.
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");
    EXPECT_FALSE(SearchFocus::shared().isHeld(inspector.get()));
    EXPECT_TRUE(inspector->resetButton()->isEnabled());

    // The JPEG of the same shot shows the same value.
    inspector->setItem(item(dir.filePath("IMG_1.JPG")));
    // The JPEG shares the raw file's value because both belong to the shot IMG_1.
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");

    // The file is written later, not at once, so the test waits up to 20 s before reading it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dir.filePath("Edits.json")); }, 20000));
    const QJsonObject saved =
        QJsonDocument::fromJson(test::readFile(dir.filePath("Edits.json"))).object();
    // The value is keyed by the shot's .xmp path, not by either photo's path.
    EXPECT_DOUBLE_EQ(saved.value(dir.filePath("IMG_1.xmp")).toObject().value("exposure").toDouble(),
                     1.5);

    // Escape drops what was typed; letters change nothing; both end typing.
    type(exposure, "3", Qt::Key_Escape);
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");
    type(exposure, "abc");
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");
    EXPECT_FALSE(exposure->isTyping());

    inspector->resetButton()->click();
    EXPECT_EQ(exposure->valueButton()->text(), "0.00");
    EXPECT_FALSE(inspector->resetButton()->isEnabled());
}

TEST_F(EditInspectorTest, TypingBelongsToThePhotoItWasTypedFor) {
    auto inspector = makeInspector();
    inspector->setItem(item("/card/A.JPG"));
    AdjustmentSlider* contrast = row(*inspector, Slider::contrast);
    // The field stays open, and while it does, the inspector holds the search focus.
    type(contrast, "40", Qt::Key_unknown);
    EXPECT_TRUE(SearchFocus::shared().isHeld(inspector.get()));
    // A click on another photo moves the focus while the field still has the keys.
    inspector->setItem(item("/card/B.JPG"));
    EXPECT_FALSE(contrast->isTyping());
    // Switching items commits the pending "40" to A. B stays unedited, and the row now shows B's
    // 0.
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::contrast], 40);
    EXPECT_TRUE(edits->adjustments("/card/B.JPG").isEmpty());
    EXPECT_EQ(contrast->valueButton()->text(), "0");
}

TEST_F(EditInspectorTest, DraggingMovesRelativeToTheStartAndDoubleClickResets) {
    auto inspector = makeInspector();
    inspector->setItem(item("/card/A.JPG"));
    AdjustmentSlider* contrast = row(*inspector, Slider::contrast);
    CenteredSlider* slider = contrast->centeredSlider();
    // track is the distance the thumb's centre can travel across the slider.
    const int track = slider->width() - CenteredSlider::thumbSize;
    const int y = slider->height() / 2;

    auto drag = [&](int fromX, int distance, Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, y));
        QTest::mouseMove(slider, QPoint(fromX + distance / 2, y));
        // A hand-built event carries the modifiers, which QTest::mouseMove cannot take. The value
        // after the drag is read from this final move.
        QMouseEvent move(QEvent::MouseMove, QPointF(fromX + distance, y),
                         slider->mapToGlobal(QPointF(fromX + distance, y)), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        QApplication::sendEvent(slider, &move);
        QTest::mouseRelease(slider, Qt::LeftButton, modifiers, QPoint(fromX + distance, y));
    };
    // Half the track from the far left: the value does not jump to the pointer.
    drag(2, track / 2, Qt::NoModifier);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::contrast], 100);
    drag(slider->width() - 2, -track, Qt::NoModifier);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::contrast], -100);
    drag(slider->width() / 2, track, Qt::ShiftModifier);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::contrast], -80);

    edits->setAdjustments(
        [] {
            LightAdjustments a;
            a.set(Slider::contrast, -80);
            a.set(Slider::whites, 30);
            return a;
        }(),
        "/card/A.JPG");
    // A double click resets only this row's slider. The other stored value, whites at 30, stays.
    QTest::mouseDClick(contrast, Qt::LeftButton);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::contrast], 0);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::whites], 30);
}

// Assistive technology finds each light slider as a standard slider named by its title,
// over the same range and step, reading the photo's value; a value it sets goes to the
// photo's edits as a drag's does. The number beside it is read as that slider's value.
TEST_F(EditInspectorTest, EachLightSliderIsAStandardSliderToAssistiveTechnology) {
    auto inspector = makeInspector();
    const QString photo = dir.filePath("IMG_1.CR3");
    inspector->setItem(item(photo));
    LightAdjustments stored;
    stored.set(Slider::exposure, 1.5);
    stored.set(Slider::blacks, -30);
    // The values are stored after setItem, so the inspector has to follow store changes for the
    // photo on show. The "shown" column expects 1.5 and −30.
    edits->setAdjustments(stored, photo);

    const struct {
        Slider slider;
        const char* title;
        double lower, upper, step;
        double shown;  // the value read before anything is set
        double set;    // a value set through the interface
        double stored;
        const char* text;  // the number beside the slider afterwards
    } cases[] = {
        {Slider::exposure, "Exposure", -5, 5, 0.01, 1.5, -2.666, -2.67, "-2.67"},
        {Slider::contrast, "Contrast", -100, 100, 1, 0, 40.6, 41, "+41"},
        {Slider::highlights, "Highlights", -100, 100, 1, 0, -250, -100, "-100"},
        {Slider::shadows, "Shadows", -100, 100, 1, 0, 25, 25, "+25"},
        {Slider::whites, "Whites", -100, 100, 1, 0, 0.2, 0, "0"},
        {Slider::blacks, "Blacks", -100, 100, 1, -30, 100, 100, "+100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        AdjustmentSlider* adjustment = row(*inspector, c.slider);
        QAccessibleInterface* slider =
            QAccessible::queryAccessibleInterface(adjustment->centeredSlider());
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->role(), QAccessible::Slider);
        EXPECT_EQ(slider->text(QAccessible::Name), c.title);
        QAccessibleValueInterface* value = slider->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), c.lower);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), c.upper);
        EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), c.step);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.shown);

        value->setCurrentValue(c.set);
        EXPECT_DOUBLE_EQ(edits->adjustments(photo)[c.slider], c.stored);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.stored);

        QAccessibleInterface* number =
            QAccessible::queryAccessibleInterface(adjustment->valueButton());
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->text(QAccessible::Name), QStringLiteral("%1 value").arg(c.title));
        EXPECT_EQ(number->text(QAccessible::Description), c.text);
        EXPECT_EQ(adjustment->valueButton()->text(), c.text);
    }
}

TEST_F(EditInspectorTest, AutoBrightensADarkPhotoAndLightStaysCollapsed) {
    QImage dark(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < dark.height(); ++y) {
        for (int x = 0; x < dark.width(); ++x) {
            // Grey levels run from 10 to 49, so the whole picture is dark.
            const int level = 10 + (x + y) % 40;
            dark.setPixel(x, y, qRgb(level, level, level + 5));
        }
    }
    ASSERT_TRUE(dark.save(dir.filePath("dark.jpg"), "JPEG", 95));
    auto inspector = makeInspector();
    inspector->setItem(item(dir.filePath("dark.jpg")));
    // The pixels are handed over directly, while the saved JPEG gives the item a real file.
    inspector->setImage(dark);
    ASSERT_TRUE(
        test::waitUntil([&] { return inspector->histogramView()->histogram().has_value(); }, 30000));

    inspector->autoButton()->click();
    // Auto stays disabled while it runs, and the test waits for it to finish before reading
    // exposure.
    EXPECT_FALSE(inspector->autoButton()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !inspector->isAutoRunning(); }, 30000));
    EXPECT_GT(edits->adjustments(dir.filePath("dark.jpg"))[Slider::exposure], 0);
    EXPECT_TRUE(inspector->resetButton()->isEnabled());
    inspector->resetButton()->click();
    EXPECT_TRUE(edits->adjustments(dir.filePath("dark.jpg")).isEmpty());

    // Collapsing is kept in the shared defaults, so a new inspector opens collapsed with its
    // sliders hidden.
    inspector->setLightExpanded(false);
    inspector.reset();
    auto relaunched = makeInspector();
    EXPECT_FALSE(relaunched->isLightExpanded());
    EXPECT_FALSE(relaunched->sliders().first()->isVisible());
}

TEST_F(EditInspectorTest, TheLightSectionOfEveryWindowFollowsOneSetting) {
    auto first = makeInspector();
    auto second = makeInspector();
    for (EditInspector* inspector : {first.get(), second.get()}) {
        inspector->setItem(item("/card/A.JPG"));
    }
    auto disclosure = [](EditInspector& inspector) {
        for (QToolButton* button : inspector.findChildren<QToolButton*>()) {
            if (button->text() == "Light") {
                return button;
            }
        }
        // The typed nullptr lets both returns deduce the same QToolButton* type.
        return static_cast<QToolButton*>(nullptr);
    };
    ASSERT_NE(disclosure(*first), nullptr);
    ASSERT_TRUE(second->sliders().first()->isVisible());

    // A click in one window collapses or expands the Light section in both and writes the setting.
    disclosure(*first)->click();
    EXPECT_FALSE(first->isLightExpanded());
    EXPECT_FALSE(second->isLightExpanded());
    EXPECT_FALSE(second->sliders().first()->isVisible());
    disclosure(*second)->click();
    EXPECT_TRUE(first->isLightExpanded());
    EXPECT_TRUE(first->sliders().first()->isVisible());
    EXPECT_EQ(defaults.boolValue("editLightExpanded"), true);
}

TEST_F(EditInspectorTest, OnlyTheNewestOfManyImagesIsMeasured) {
    auto inspector = makeInspector();
    inspector->setItem(item("/card/A.JPG"));
    QImage last;
    for (int i = 0; i < 20; ++i) {
        last = QImage(800, 600, QImage::Format_RGB32);
        // Red is i·10, so only the last image, i = 19, fills red bin 190.
        last.fill(qRgb(i * 10, 100, 50));
        inspector->setImage(last);
    }
    ASSERT_TRUE(test::waitUntil([&] {
        const auto& h = inspector->histogramView()->histogram();
        return h && h->red[190] > 0;
    }, 30000));
    // Images that arrive while one is being measured are skipped, so no more than three of the
    // twenty get measured.
    EXPECT_LE(inspector->histogramsComputed(), 3);
}

// Paste from the field's own context menu: opening the menu takes the focus for a moment,
// which must not end the typing.
TEST_F(EditInspectorTest, TheValueFieldKeepsTypingWhileItsOwnMenuIsOpen) {
    auto inspector = makeInspector();
    inspector->setItem(item("/card/A.JPG"));
    AdjustmentSlider* exposure = row(*inspector, Slider::exposure);
    QGuiApplication::clipboard()->setText("1,5");
    exposure->valueButton()->click();
    QLineEdit* field = exposure->valueField();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();

    const QPoint middle = field->rect().center();
    // Sending the event straight to the field opens the line edit's standard context menu.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, middle, field->mapToGlobal(middle));
    QApplication::sendEvent(field, &rightClick);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    EXPECT_TRUE(exposure->isTyping()) << "opening the field's menu ended typing";
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        // Standard menu labels carry a mnemonic and may carry a shortcut after the text, so only
        // the start of the label is compared.
        if (action->text().startsWith("&Paste")) {
            paste = action;
        }
    }
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));

    EXPECT_TRUE(exposure->isTyping());
    EXPECT_EQ(field->text(), "1,5");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(exposure->valueButton()->text(), "+1.50");
}

// Switching to another window (Alt+Tab) while a value is half typed: the focus comes back
// to the field with the window, so the text is neither applied nor dropped yet.
TEST_F(EditInspectorTest, TypingGoesOnAcrossASwitchToAnotherWindow) {
    auto inspector = makeInspector();
    inspector->setItem(item("/card/A.JPG"));
    AdjustmentSlider* exposure = row(*inspector, Slider::exposure);
    type(exposure, "1", Qt::Key_unknown);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(exposure->isTyping());
    EXPECT_TRUE(edits->adjustments("/card/A.JPG").isEmpty());
    // While another window is active, the inspector keeps the search focus for the unfinished
    // field.
    EXPECT_TRUE(SearchFocus::shared().isHeld(inspector.get()))
        << "the keys went back to the photos";

    inspector->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(inspector.get()));
    ASSERT_TRUE(exposure->valueField()->hasFocus());
    // The new text is added to the "1" already there, giving "1.5", which commits as 1.5.
    QTest::keyClicks(exposure->valueField(), ".5");
    QTest::keyClick(exposure->valueField(), Qt::Key_Return);
    EXPECT_EQ(edits->adjustments("/card/A.JPG")[Slider::exposure], 1.5);
}

// The inspector may go while its histogram and Auto are still being computed (the loupe
// closes): their results are dropped, never handed to the inspector that has gone.
TEST_F(EditInspectorTest, WorkStillRunningWhenTheInspectorGoesIsDropped) {
    // A large image keeps the histogram and Auto busy long enough for the inspector to be
    // destroyed in the middle of the work.
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(qRgb(40, 60, 80));
    ASSERT_TRUE(large.save(dir.filePath("large.jpg"), "JPEG", 90));
    for (int round = 0; round < 3; ++round) {
        auto inspector = makeInspector();
        inspector->setItem(item(dir.filePath("large.jpg")));
        inspector->setImage(large.copy());
        inspector->autoButton()->click();
        inspector.reset();
        // The wait gives late results time to arrive. The final check shows that none of them were
        // stored for the photo.
        QTest::qWait(300);
    }
    EXPECT_TRUE(edits->adjustments(dir.filePath("large.jpg")).isEmpty());
}

}  // namespace
}  // namespace sorvela
