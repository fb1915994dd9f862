#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace sorvela {

class AmountSlider;
class PresetStore;
class ToggleSwitch;

// The card at the top of the preset panel: names the chosen preset and opens the menu of
// all presets, says where it comes from, switches it on and off for a before/after look,
// doses it with "Amount", and shows its description, what it cannot preview and "Clear".
// It keeps no state of its own: everything it shows follows the preset store.
class CurrentPresetCard : public QWidget {
    Q_OBJECT

public:
    explicit CurrentPresetCard(PresetStore& store, QWidget* parent = nullptr);

    // "Choose a preset below to preview it", else the preset's category or "Imported",
    // with " · showing original" while the preset is switched off.
    static QString subtitle(const PresetStore& store);
    // The amount in whole percent, halves away from zero: "13%" for 0.125.
    static QString percentText(double amount);

private:
    void refresh();

    PresetStore& store_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QLabel* subtitle_;
    ToggleSwitch* showPreset_;
    QWidget* amountRow_;
    AmountSlider* amountSlider_;
    QLabel* percent_;
    QLabel* summary_;
    QWidget* unsupportedRow_;
    QLabel* unsupported_;
    QWidget* footer_;
};

}  // namespace sorvela
