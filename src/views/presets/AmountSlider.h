#pragma once

#include <QSlider>

#include "views/common/AccessibleSlider.h"

namespace sorvela {

// The "Amount" slider: a preset's strength from 0 to 1, moved all but continuously (a
// thousandth at a time) and shown beside it in whole percent. Assistive technology reads
// and sets it in that percent, as the user reads it, rather than in thousandths.
class AmountSlider : public QSlider, public AccessibleSlider {
    Q_OBJECT

public:
    explicit AmountSlider(QWidget* parent = nullptr);

    // The amount in whole percent, halves away from zero: 13 for 0.125.
    static qint64 percent(double amount);

    // Shows `amount`; of all listeners only assistive technology hears of it.
    void setAmount(double amount);

    double shownValue() const override;
    Range shownRange() const override;
    void moveToShownValue(double value) override;

signals:
    // Every amount the user sets, by dragging or through assistive technology.
    void moved(double amount);

private:
    // Kept as given, so that the percent read out is the one shown beside the slider
    // even where the slider's thousandths round it otherwise.
    double amount_ = 0;
};

}  // namespace sorvela
