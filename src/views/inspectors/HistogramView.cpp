/*
 * Draws the histogram inside a dark rounded panel. Each channel is filled as one area with Plus
 * composition and clipped to the panel's shape. While no histogram is set, only the panel and a
 * centred spinner show.
 */
#include "views/inspectors/HistogramView.h"

#include <QPainter>

#include <algorithm>

#include "views/common/BusyIndicator.h"

namespace sorvela {

HistogramView::HistogramView(QWidget* parent) : QWidget(parent), spinner_(new BusyIndicator(16, this)) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Histogram"));
}

void HistogramView::setHistogram(const std::optional<Histogram>& histogram) {
    histogram_ = histogram;
    update();
}

QPainterPath HistogramView::path(const Histogram::Bins& values, const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    const double n = double(values.size());
    QPainterPath area;
    area.moveTo(0, h);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Bins are spread evenly from x = 0 to x = w; with 256 bins and w = 255, bin i lies at x =
        // i. A value of 1 reaches the top, 0 stays on the bottom, and larger values are capped at
        // 1.
        area.lineTo(double(i) * w / (n - 1), h * (1 - std::min(values[i], 1.0)));
    }
    area.lineTo(w, h);
    area.closeSubpath();
    return area;
}

void HistogramView::paintEvent(QPaintEvent*) {
    // Placed and shown or hidden on every paint, so the spinner stays centred as the width changes
    // and disappears once a histogram arrives.
    spinner_->move((width() - spinner_->width()) / 2, (height - spinner_->height()) / 2);
    spinner_->setVisible(!histogram_);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, QColor::fromRgbF(0.12, 0.12, 0.12));
    if (!histogram_) {
        return;
    }
    // The clip keeps the channel fills inside the rounded corners.
    painter.setClipPath(shape);
    // Additive: overlapping channels add up toward white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const QSizeF size = rect().size();
    const std::pair<const Histogram::Bins*, QColor> channels[] = {
        {&histogram_->red, QColor(255, 59, 48)},
        {&histogram_->green, QColor(52, 199, 89)},
        {&histogram_->blue, QColor(0, 122, 255)},
    };
    for (const auto& [values, color] : channels) {
        QColor fill = color;
        fill.setAlphaF(0.75);
        painter.fillPath(path(*values, size), fill);
    }
}

}  // namespace sorvela
