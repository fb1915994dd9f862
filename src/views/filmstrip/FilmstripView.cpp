/*
 * Shows a horizontal strip of thumbnails around the library's focused photo, holding only a slice
 * of the visible items, fetched with a radius plus extra counts before and after. A focus change
 * clears the extras, reloads the slice and centres on the focus, gliding unless changes come in
 * quick succession. User scrolling reaches `scrolled`, which tracks the photo in the middle and
 * widens the slice as that photo nears either end. movesItself_ marks scroll changes the view
 * makes itself so that `scrolled` ignores them.
 */
#include "views/filmstrip/FilmstripView.h"

#include <QEasingCurve>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "platform/Texts.h"
#include "services/ThumbnailService.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/grid/PhotoListModel.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/PhotoTileActions.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/TileView.h"

namespace sorvela {

namespace {

constexpr qreal spacing = 6;
constexpr QMarginsF padding(10, 8, 10, 8);

}  // namespace

// tiles_ reads *store_, and actions_ reads *tiles_ and *model_, so those have to be initialised
// first. Without a service passed in, the shared one is used.
FilmstripView::FilmstripView(LibraryViewModel& library, QWidget* parent,
                             ThumbnailService* thumbnails)
    : QWidget(parent),
      library_(library),
      store_(new ThumbnailCellStore(thumbnails ? *thumbnails : ThumbnailService::shared(), this)),
      model_(new PhotoListModel(library, this)),
      tiles_(new TileView(*store_, library.defaults(), this)),
      actions_(new PhotoTileActions(*tiles_, *model_, library)),
      glide_(new QVariantAnimation(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tiles_);
    setFocusPolicy(Qt::NoFocus);
    // The tile side plus the 8 + 8 of vertical padding.
    setFixedHeight(side + 16);
    tiles_->setFrameShape(QFrame::NoFrame);
    // With both bars hidden, scrolling still goes through the horizontal scroll bar's value.
    tiles_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tiles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tiles_->setBackgroundRole(QPalette::Window);
    tiles_->viewport()->setBackgroundRole(QPalette::Window);
    tiles_->setAccessibleName(Texts::localized("Filmstrip"));
    tiles_->setModel(model_);
    model_->setCellStore(store_);
    TileView::Geometry geometry;
    geometry.scrolling = Qt::Horizontal;
    geometry.side = side;
    geometry.spacing = spacing;
    geometry.padding = padding;
    // Device pixels, truncated: a side of 60 at ratio 1.25 gives 75.
    geometry.pixelSize = int(std::trunc(side * devicePixelRatioF()));
    tiles_->setTileGeometry(geometry);

    glide_->setDuration(glideMs);
    glide_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation frame is flagged as the view's own move, so it is not read as the user
    // scrolling.
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        movesItself_ = true;
        tiles_->horizontalScrollBar()->setValue(value.toInt());
        movesItself_ = false;
    });

    connect(tiles_, &TileView::viewChanged, this, &FilmstripView::scrolled);
    connect(&library_, &LibraryViewModel::visibleItemsChanged, this, &FilmstripView::showSlice);
    connect(&library_, &LibraryViewModel::focusedIDChanged, this, &FilmstripView::followFocus);

    // Loads the first slice now; centring waits until showEvent, when the width is known.
    showSlice();
}

FilmstripView::~FilmstripView() = default;

void FilmstripView::setContextMenuFactory(PhotoTileActions::MenuFactory factory) {
    actions_->setContextMenuFactory(std::move(factory));
}

const QList<PhotoItem>& FilmstripView::items() const {
    return model_->items();
}

void FilmstripView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The strip opens centred on the focus, without gliding, once it knows its width.
    centresOnLayout_ = true;
    // Called directly, since showing need not emit viewChanged.
    scrolled();
}

void FilmstripView::showSlice() {
    const LibraryViewModel::VisibleSlice slice =
        library_.filmstripItems(radius, extraBefore_, extraAfter_);
    // Replacing the items can move the scroll bar; the flag keeps that from counting as a user
    // scroll.
    movesItself_ = true;
    sliceOffset_ = slice.offset;
    model_->setItems(slice.items);
    movesItself_ = false;
}

void FilmstripView::followFocus() {
    extraBefore_ = 0;
    extraAfter_ = 0;
    showSlice();
    // The first change is never quick because the timer is not yet valid; later ones within
    // quickChangeMs jump instead of gliding.
    const bool quick = sinceFocusChange_.isValid() && sinceFocusChange_.elapsed() < quickChangeMs;
    sinceFocusChange_.start();
    if (const auto focus = library_.focusedID()) {
        centreOn(*focus, !quick);
    }
}

// A url outside the current slice is ignored. scrolledID_ is set before moving, so the following
// scrolled pass sees the same middle photo and does not grow the slice.
void FilmstripView::centreOn(const QString& url, bool animated) {
    const std::optional<int> row = model_->rowOf(url);
    if (!row) {
        return;
    }
    scrolledID_ = url;
    QScrollBar* bar = tiles_->horizontalScrollBar();
    const int target = tiles_->centredOffset(*row);
    // A new target replaces any glide still running; a hidden strip always jumps.
    glide_->stop();
    if (animated && isVisible()) {
        glide_->setStartValue(bar->value());
        glide_->setEndValue(target);
        glide_->start();
    } else {
        movesItself_ = true;
        bar->setValue(target);
        movesItself_ = false;
    }
}

void FilmstripView::scrolled() {
    // Ignores its own moves, an empty strip and a hidden one.
    if (movesItself_ || model_->items().isEmpty() || !isVisible()) {
        return;
    }
    const int width = tiles_->viewport()->width();
    if (centresOnLayout_) {
        // Until the strip has opened on the focus, its position is not the user's doing.
        if (width > 0) {
            centresOnLayout_ = false;
            laidOutWidth_ = width;
            if (const auto focus = library_.focusedID()) {
                centreOn(*focus, false);
            }
        }
        return;
    }
    // After a resize, re-centres on the photo that was last in the middle.
    if (width != laidOutWidth_) {
        // A new width keeps the same photo in the middle.
        laidOutWidth_ = width;
        if (scrolledID_) {
            centreOn(*scrolledID_, false);
        }
        return;
    }
    // While a glide runs, positions along the way are not taken as the user's.
    if (glide_->state() == QAbstractAnimation::Running) {
        return;
    }
    // Row under the middle: bar value 300 and width 400 give centre 500; with padding 10, side 90
    // and spacing 6, floor(490 / 96) = row 5, clamped to the strip.
    const qreal centre = tiles_->horizontalScrollBar()->value() + tiles_->viewport()->width() / 2.0;
    const int row = qBound(0, int(std::floor((centre - padding.left()) / (side + spacing))),
                           int(model_->items().size()) - 1);
    const QString url = model_->items()[row].url;
    // The slice grows only when a different photo reaches the middle.
    if (scrolledID_ != url) {
        scrolledID_ = url;
        growAround(url);
    }
}

// Scrolling back onto the focused photo never grows the slice.
void FilmstripView::growAround(const QString& url) {
    if (library_.focusedID() == url) {
        return;
    }
    const std::optional<int> row = model_->rowOf(url);
    if (!row) {
        return;
    }
    // Positions in the whole visible list: an offset of 40 and row 3 give index 43.
    const qsizetype index = sliceOffset_ + *row;
    const qsizetype start = sliceOffset_;
    const qsizetype end = sliceOffset_ + model_->items().size();
    bool grows = false;
    // Grows backwards only when earlier items exist, and forwards only while the slice stops short
    // of the list's end; extras pile up until the next focus change clears them.
    if (start >= 1 && index - start <= nearStart) {
        extraBefore_ += growth;
        grows = true;
    }
    if (end - index <= nearEnd && end < library_.visibleItems().size()) {
        extraAfter_ += growth;
        grows = true;
    }
    if (grows) {
        showSlice();
    }
}

}  // namespace sorvela
