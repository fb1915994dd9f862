#pragma once

#include <QPainterPath>
#include <QWidget>

#include <optional>

#include "utilities/Histogram.h"

namespace sorvela {

class BusyIndicator;

// The red, green and blue counts of the displayed image, drawn additively so that where
// the channels overlap the colours add up toward white. Without a histogram it shows a
// small spinner.
class HistogramView : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 96;

    explicit HistogramView(QWidget* parent = nullptr);

    void setHistogram(const std::optional<Histogram>& histogram);
    const std::optional<Histogram>& histogram() const { return histogram_; }

    // The filled area of one channel in a canvas of `size`; values above 1 are clipped.
    static QPainterPath path(const Histogram::Bins& values, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Histogram> histogram_;
    BusyIndicator* spinner_;
};

}  // namespace sorvela
