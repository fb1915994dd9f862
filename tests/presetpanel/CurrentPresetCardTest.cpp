#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "viewmodels/PresetStore.h"
#include "views/common/ToggleSwitch.h"
#include "views/presets/CurrentPresetCard.h"
#include "views/presets/PresetMenuItems.h"

namespace sorvela {
namespace {

const char* const builtIns = R"({"categories":[
  {"name":"Warm","presets":[
    {"name":"Golden","description":"Soft golden light","settings":{"Temperature":6500,"CameraProfile":"Camera Vivid"}},
    {"name":"Amber","description":"","settings":{"Exposure2012":0.3}}]},
  {"name":"Mono","presets":[{"name":"Silver","description":"","settings":{"ConvertToGrayscale":true}}]}]})";

class CurrentPresetCardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    std::unique_ptr<PresetStore> store;

    void SetUp() override {
        test::writeFile(dir.filePath("BuiltIn.json"), builtIns);
        store = std::make_unique<PresetStore>(
            PresetStore::Locations{dir.filePath("Presets"), dir.filePath("BuiltIn.json"), &defaults});
        ASSERT_EQ(store->builtInCategories().size(), 2);
    }

    QString builtInID(int category, int index) const {
        return store->builtInCategories()[category].presets[index].id();
    }

    // The menu as a user meets it: filled the moment it opens.
    QStringList menuTexts(QMenu& menu) {
        PresetMenuItems::fill(menu, *store);
        QStringList texts;
        for (QAction* action : menu.actions()) {
            QString text = action->isSeparator() && action->text().isEmpty() ? QStringLiteral("---")
                                                                               : action->text();
            if (action->isChecked()) {
                text += QStringLiteral(" ✓");
            }
            if (action->menu()) {
                text += QStringLiteral(" >");
            }
            texts << text;
        }
        return texts;
    }

    static QAction* find(QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(CurrentPresetCardTest, MenuListsNoneBuiltInCategoriesAndImport) {
    QMenu menu;
    EXPECT_EQ(menuTexts(menu), (QStringList{"None ✓", "Built-in", "Warm >", "Mono >", "---",
                                            "Import Presets…"}));

    // Choosing a built-in preset selects it, switches it on and opens its category.
    store->setEnabled(false);
    QMenu* warm = find(menu, "Warm")->menu();
    ASSERT_EQ(warm->actions().size(), 2);
    warm->actions()[1]->trigger();
    EXPECT_EQ(store->selectedID(), builtInID(0, 1));
    EXPECT_TRUE(store->isEnabled());
    EXPECT_TRUE(store->expandedCategories().contains("Warm"));

    // The ticked item chosen again leaves the selection alone.
    PresetMenuItems::fill(menu, *store);
    QAction* amber = find(menu, "Warm")->menu()->actions()[1];
    EXPECT_TRUE(amber->isChecked());
    amber->trigger();
    EXPECT_EQ(store->selectedID(), builtInID(0, 1));

    find(menu, "None")->trigger();
    EXPECT_EQ(store->selectedID(), std::nullopt);
}

// The menu is filled anew on every opening; the category submenus of the last opening go.
TEST_F(CurrentPresetCardTest, MenuFilledAgainKeepsOnlyTheCurrentSubmenus) {
    QMenu menu;
    for (int opening = 0; opening < 5; ++opening) {
        PresetMenuItems::fill(menu, *store);
    }
    EXPECT_EQ(menu.findChildren<QMenu*>().size(), 2);
}

TEST_F(CurrentPresetCardTest, ImportedSectionAppearsWithImportedPresets) {
    test::writeFile(dir.filePath("Presets/Mine.lrtemplate"),
                    R"(s = { title = "Mine", type = "Develop", value = { settings = { Exposure2012 = 0.5, }, }, })");
    store->reload();
    ASSERT_EQ(store->presets().size(), 1);
    QMenu menu;
    EXPECT_EQ(menuTexts(menu).mid(0, 3), (QStringList{"None ✓", "Imported", "Mine"}));
    find(menu, "Mine")->trigger();
    EXPECT_EQ(store->selectedID(), store->presets()[0].id());
    EXPECT_TRUE(store->expandedCategories().isEmpty());
    EXPECT_EQ(CurrentPresetCard::subtitle(*store), "Imported");
    store->setEnabled(false);
    EXPECT_EQ(CurrentPresetCard::subtitle(*store), "Imported · showing original");
}

TEST_F(CurrentPresetCardTest, PercentRoundsHalvesAwayFromZero) {
    const std::pair<double, const char*> cases[] = {
        {0.125, "13%"}, {0.5, "50%"}, {0, "0%"}, {1, "100%"}, {0.004, "0%"}, {0.995, "100%"}};
    for (const auto& [amount, text] : cases) {
        EXPECT_EQ(CurrentPresetCard::percentText(amount), text) << amount;
    }
}

TEST_F(CurrentPresetCardTest, CardFollowsTheStore) {
    CurrentPresetCard card(*store);
    card.resize(300, 200);
    card.show();
    auto* button = card.findChild<QToolButton*>();
    auto* toggle = card.findChild<ToggleSwitch*>();
    auto* slider = card.findChild<QSlider*>();
    auto visibleTexts = [&] {
        QStringList texts;
        for (QLabel* label : card.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&card) && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    };

    EXPECT_EQ(button->text(), "No Preset");
    EXPECT_EQ(button->toolTip(), "Choose a preset");
    EXPECT_EQ(visibleTexts(), QStringList{"Choose a preset below to preview it"});
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(slider->isVisibleTo(&card));

    store->setSelectedID(builtInID(0, 0));
    EXPECT_EQ(button->text(), "Golden");
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(toggle->isChecked());
    // The summary comes before the orange line of what cannot be previewed.
    const QStringList texts = visibleTexts();
    ASSERT_TRUE(texts.contains("Soft golden light"));
    const auto notPreviewed = std::find_if(texts.begin(), texts.end(),
                                           [](const QString& t) { return t.startsWith("Not previewed: "); });
    ASSERT_NE(notPreviewed, texts.end());
    EXPECT_LT(texts.indexOf("Soft golden light"), texts.indexOf(*notPreviewed));
    EXPECT_TRUE(texts.contains("Warm"));
    EXPECT_TRUE(texts.contains("50%"));
    EXPECT_TRUE(texts.contains("Approximate preview · [ ] previous / next"));

    // Dragging the slider to the end stores 1 and shows 100 %.
    slider->setValue(slider->maximum());
    EXPECT_DOUBLE_EQ(store->amount(), 1.0);
    EXPECT_TRUE(test::waitUntil([&] { return defaults.value("presetAmount").toDouble() == 1.0; }));
    EXPECT_TRUE(visibleTexts().contains("100%"));

    // Switching off: the amount row is disabled and the subtitle says so.
    toggle->click();
    EXPECT_FALSE(store->isEnabled());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_TRUE(visibleTexts().contains("Warm · showing original"));

    // "Clear" returns to no preset; the switch keeps its position but is disabled.
    auto* clear = card.findChild<QPushButton*>();
    ASSERT_EQ(clear->text(), "Clear");
    clear->click();
    EXPECT_EQ(store->selectedID(), std::nullopt);
    EXPECT_EQ(button->text(), "No Preset");
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(slider->isVisibleTo(&card));
}

// Assistive technology finds "Amount" as a standard slider over the percent shown beside
// it, in whole percent; a value it sets reaches the store as a drag's does.
TEST_F(CurrentPresetCardTest, TheAmountIsReadInThePercentShown) {
    CurrentPresetCard card(*store);
    card.show();
    store->setSelectedID(builtInID(0, 0));
    auto* slider = card.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Amount");
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 100);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 1);
    const auto percentShown = [&] {
        for (QLabel* label : card.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&card) && label->text().endsWith('%')) {
                return label->text();
            }
        }
        return QString();
    };

    const struct {
        double stored;
        double read;  // as the text beside it shows it
        QVariant set;
        double amount;  // in the store afterwards
        const char* shown;
    } cases[] = {
        {0.5, 50, 80, 0.8, "80%"},
        {0.125, 13, 33.3, 0.333, "33%"},
        {0.004, 0, 100.0, 1.0, "100%"},
        {0.7, 70, 150, 1.0, "100%"},
        {0.3, 30, -20, 0, "0%"},
        {0.3, 30, qQNaN(), 0.3, "30%"},
        {0.3, 30, "half", 0.3, "30%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set.toString().toStdString());
        store->setAmount(c.stored);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.read);
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::number(c.read));
        EXPECT_EQ(percentShown(), CurrentPresetCard::percentText(c.stored));

        value->setCurrentValue(c.set);
        EXPECT_DOUBLE_EQ(store->amount(), c.amount);
        EXPECT_TRUE(test::waitUntil(
            [&] { return defaults.value("presetAmount").toDouble() == c.amount; }));
        EXPECT_EQ(percentShown(), c.shown);
        EXPECT_EQ(accessible->text(QAccessible::Value) + '%', c.shown);
    }
}

// The chevron follows the title, yet the button stands at the card's left and its menu
// drops from there and reads left to right: ticks on the left, submenu arrows on the right.
TEST_F(CurrentPresetCardTest, TheTitleAndItsMenuReadLeftToRight) {
    CurrentPresetCard card(*store);
    card.show();
    auto* button = card.findChild<QToolButton*>();
    std::optional<Qt::LayoutDirection> menuDirection;
    std::optional<Qt::LayoutDirection> submenuDirection;
    std::optional<int> menuLeft;
    QTimer::singleShot(0, &card, [&] {
        QMenu* menu = button->menu();
        menuDirection = menu->layoutDirection();
        menuLeft = menu->x();
        QMenu* warm = find(*menu, "Warm")->menu();
        warm->popup(menu->mapToGlobal(menu->actionGeometry(find(*menu, "Warm")).topRight()));
        submenuDirection = warm->layoutDirection();
        warm->close();
        menu->close();
    });
    // The button opens its menu on a press and returns once the menu has closed.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(menuDirection, Qt::LeftToRight);
    EXPECT_EQ(submenuDirection, Qt::LeftToRight);
    EXPECT_EQ(menuLeft, button->mapToGlobal(QPoint(0, 0)).x());

    // The title starts where the longer subtitle below it starts.
    const QLabel* subtitle = nullptr;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        if (label->text() == "Choose a preset below to preview it") {
            subtitle = label;
        }
    }
    ASSERT_NE(subtitle, nullptr);
    ASSERT_GT(subtitle->width(), button->width());
    EXPECT_EQ(button->x(), subtitle->x());
}

// An "&" in a preset's name is shown as written, in the menu and on the card, not taken
// as the mark of a keyboard mnemonic.
TEST_F(CurrentPresetCardTest, AnAmpersandInAPresetNameIsShownAsWritten) {
    test::writeFile(dir.filePath("Presets/Salt.lrtemplate"),
                    R"(s = { title = "Salt & Pepper", type = "Develop", value = { settings = { Exposure2012 = 0.5, }, }, })");
    store->reload();
    ASSERT_EQ(store->presets().size(), 1);
    QMenu menu;
    PresetMenuItems::fill(menu, *store);
    QAction* item = menu.actions()[2];
    EXPECT_EQ(item->iconText(), "Salt & Pepper");
    item->trigger();

    CurrentPresetCard card(*store);
    auto* button = card.findChild<QToolButton*>();
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(QAccessible::Name), "Salt & Pepper");
}

}  // namespace
}  // namespace sorvela
