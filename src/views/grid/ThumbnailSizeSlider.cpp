/*
 * Lays out a small photo symbol, the slider and a large photo symbol in one row. Moving the slider
 * writes the size to UserDefaults, and a change of that setting from elsewhere moves the slider
 * back to match. followsStore_ marks moves that come from the store, so they are not written back.
 */
#include "views/grid/ThumbnailSizeSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>

#include <cmath>

#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "views/common/Symbols.h"
#include "views/grid/GridLayout.h"

namespace sorvela {

const QString ThumbnailSizeSlider::settingsKey = QStringLiteral("gridThumbnailSize");

namespace {

// Drawn at the widget's device pixel ratio so the symbol stays sharp; the row uses sides of 11 and
// 17 points.
QLabel* photoSymbol(QWidget* parent, int side) {
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbols::paint(painter, "photo", QRectF(0, 0, side, side),
                   parent->palette().color(QPalette::WindowText));
    painter.end();
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

}  // namespace

ThumbnailSizeSlider::ThumbnailSizeSlider(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    row->addWidget(photoSymbol(this, 11));
    row->addWidget(slider_);
    row->addWidget(photoSymbol(this, 17));

    // Range and start value come from GridLayout's limits and the stored size, rounded to whole
    // points.
    slider_->setRange(int(GridLayout::smallestThumbnail), int(GridLayout::largestThumbnail));
    slider_->setValue(int(std::round(storedSize(defaults))));
    slider_->setFixedWidth(160);
    slider_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(Texts::localized("Thumbnail size"));
    slider_->setAccessibleName(Texts::localized("Thumbnail Size"));
    connect(slider_, &QSlider::valueChanged, this, [this, &defaults](int value) {
        // Each value reached while dragging is handed to setValueSoon.
        if (!followsStore_) {
            defaults.setValueSoon(settingsKey, double(value));
        }
    });
    // Another window's slider moves this one too.
    connect(&defaults, &UserDefaults::changed, this, [this, &defaults](const QString& key) {
        if (key == settingsKey) {
            // setValue emits valueChanged straight away when the value changes, so without this
            // flag a move from the store would be written back to it.
            followsStore_ = true;
            slider_->setValue(int(std::round(storedSize(defaults))));
            followsStore_ = false;
        }
    });
}

double ThumbnailSizeSlider::storedSize(const UserDefaults& defaults) {
    // Falls back to GridLayout::defaultThumbnail when nothing is stored.
    return defaults.doubleValue(settingsKey).value_or(GridLayout::defaultThumbnail);
}

}  // namespace sorvela
