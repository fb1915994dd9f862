/*
 * Assembles the grid screen: a tile view with the empty-state placeholder stacked in the same
 * cell, and under them the status bar holding the size slider, with an optional top bar inserted
 * above. Library signals drive it: visible-item changes refill the list model, count and focus
 * changes refresh the status bar, and filter changes recompute the placeholder. The layout comes
 * from the viewport width and the stored thumbnail size, and its column count is passed back to
 * the library. A single-shot timer that scrolling restarts triggers the thumbnail prefetch once
 * the position settles.
 */
#include "views/grid/PhotoGridView.h"

#include <QGridLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/ThumbnailService.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/EmptyStateView.h"
#include "views/grid/GridEmptyState.h"
#include "views/grid/GridStatusBar.h"
#include "views/grid/PhotoListModel.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/PhotoTileActions.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/ThumbnailSizeSlider.h"
#include "views/grid/TileView.h"

namespace sorvela {

namespace {

// This is the row count passed to prefetchCandidates along with the IDs on screen.
constexpr int prefetchRowsAhead = 3;

// Only paths that map to a known media kind other than video count as stills. Videos and
// unrecognised files are left out of the prefetch.
bool isStill(const PhotoItem& item) {
    const std::optional<MediaKind> kind = MediaKinds::ofPath(item.url);
    return kind && *kind != MediaKind::video;
}

}  // namespace

// Without a thumbnail service argument, the shared one is used. Members are built in declaration
// order, so store_ and model_ exist before tiles_ and actions_ take references to them.
PhotoGridView::PhotoGridView(LibraryViewModel& library, QWidget* parent,
                             ThumbnailService* thumbnails)
    : QWidget(parent),
      library_(library),
      thumbnails_(thumbnails ? *thumbnails : ThumbnailService::shared()),
      store_(new ThumbnailCellStore(thumbnails_, this)),
      model_(new PhotoListModel(library, this)),
      column_(new QVBoxLayout(this)),
      tiles_(new TileView(*store_, library.defaults(), this)),
      actions_(new PhotoTileActions(*tiles_, *model_, library)),
      emptyState_(new EmptyStateView({}, {}, {}, this)),
      statusBar_(new GridStatusBar(this)),
      slider_(new ThumbnailSizeSlider(library.defaults(), statusBar_)),
      thumbnailSize_(ThumbnailSizeSlider::storedSize(library.defaults())) {
    setFocusPolicy(Qt::NoFocus);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // The placeholder lies over the grid, centred.
    auto* stack = new QGridLayout();
    stack->addWidget(tiles_, 0, 0);
    stack->addWidget(emptyState_, 0, 0, Qt::AlignCenter);
    // Stretch factor 1 gives the stacked cell all the spare height, so the status bar keeps only
    // its own height.
    column_->addLayout(stack, 1);
    column_->addWidget(statusBar_);
    statusBar_->addTrailingWidget(slider_);

    tiles_->setMinimumWidth(200);
    // Keeping the vertical bar always shown keeps the viewport width, and with it the column
    // count, from changing once the content grows past one screen.
    tiles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tiles_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tiles_->setAccessibleName(Texts::localized("Photos"));
    tiles_->setModel(model_);
    model_->setCellStore(store_);
    // Buttons the placeholder already holds are kept out of the keyboard focus, in line with the
    // grid never taking it.
    const auto buttons = emptyState_->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setFocusPolicy(Qt::NoFocus);
    }

    connect(tiles_, &TileView::viewChanged, this, &PhotoGridView::viewChanged);
    // The photo is focused first, and the loupe mode is set only when it is not already active.
    connect(tiles_, &TileView::tileDoubleClicked, this, [this](const QModelIndex& index) {
        library_.setFocusedID(index.data(PhotoURLRole).toString());
        if (library_.viewMode() != LibraryViewModel::ViewMode::loupe) {
            library_.setViewMode(LibraryViewModel::ViewMode::loupe);
        }
    });
    connect(emptyState_, &EmptyStateView::actionTriggered, this,
            &PhotoGridView::resetEmptyStateCause);

    // Scrolling comes to rest when the position has stayed put for a moment and the
    // scroll bar is not held.
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restDelayMs);
    // The prefetch is skipped while the scroll bar is held. Releasing the bar restarts the timer,
    // so a drag still ends in a prefetch.
    connect(&restTimer_, &QTimer::timeout, this, [this] {
        if (!tiles_->verticalScrollBar()->isSliderDown()) {
            prefetch();
        }
    });
    // Each scroll step restarts the single-shot timer, so it fires only after restDelayMs without
    // movement.
    connect(tiles_->verticalScrollBar(), &QScrollBar::valueChanged, &restTimer_,
            qOverload<>(&QTimer::start));
    connect(tiles_->verticalScrollBar(), &QScrollBar::sliderReleased, &restTimer_,
            qOverload<>(&QTimer::start));

    connect(&library_.defaults(), &UserDefaults::changed, this, [this](const QString& key) {
        // Only the thumbnail-size key matters here, and the size is reread from the settings
        // rather than taken from the slider.
        if (key == ThumbnailSizeSlider::settingsKey) {
            thumbnailSize_ = ThumbnailSizeSlider::storedSize(library_.defaults());
            relayout();
        }
    });

    connect(&library_, &LibraryViewModel::visibleItemsChanged, this,
            &PhotoGridView::showVisibleItems);
    // All four signals share one handler, because updateStatus rebuilds every count at once.
    for (auto signal :
         {&LibraryViewModel::itemsChanged, &LibraryViewModel::checkedIDsChanged,
          &LibraryViewModel::checkedBytesChanged, &LibraryViewModel::focusedItemChanged}) {
        connect(&library_, signal, this, &PhotoGridView::updateStatus);
    }
    for (auto signal :
         {&LibraryViewModel::itemsChanged, &LibraryViewModel::searchTextChanged,
          &LibraryViewModel::showsOnlyCheckedChanged, &LibraryViewModel::ratingFilterChanged}) {
        connect(&library_, signal, this, &PhotoGridView::updateEmptyState);
    }
    connect(&library_, &LibraryViewModel::focusedIDChanged, this, &PhotoGridView::focusChanged);

    // Loads the current items at once, so the tiles, the status bar and the placeholder are filled
    // before any library signal arrives.
    showVisibleItems();
}

PhotoGridView::~PhotoGridView() = default;

void PhotoGridView::setTopBar(QWidget* bar) {
    if (topBar_) {
        topBar_->deleteLater();
    }
    topBar_ = bar;
    if (bar) {
        // Index 0 puts the bar above the stacked grid and the status bar.
        column_->insertWidget(0, bar);
    }
}

void PhotoGridView::setContextMenuFactory(PhotoTileActions::MenuFactory factory) {
    actions_->setContextMenuFactory(std::move(factory));
}

int PhotoGridView::pixelSize() const {
    // Scales by the widget's fractional device pixel ratio; for example, a 186-point cell on a 2x
    // screen gives 372 pixels.
    return layout_.pixelSize(devicePixelRatioF());
}

void PhotoGridView::prefetch() {
    QStringList stills;
    // The candidates are worked out from the IDs that viewChanged last recorded as at least half
    // on screen. The stills among them are requested at the current pixel size.
    for (const PhotoItem& item : library_.prefetchCandidates(visibleIDs_, prefetchRowsAhead)) {
        if (isStill(item)) {
            stills << item.url;
        }
    }
    thumbnails_.prefetch(stills, pixelSize());
}

void PhotoGridView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every show arms a single centring of the focus, which relayout carries out once the viewport
    // has a real width.
    centresFocusOnLayout_ = true;
    relayout();
}

void PhotoGridView::relayout() {
    const int width = tiles_->viewport()->width();
    layout_ = GridLayout::forWidth(width, thumbnailSize_);
    TileView::Geometry geometry;
    geometry.scrolling = Qt::Vertical;
    geometry.columnCount = layout_.columnCount;
    geometry.side = layout_.side;
    geometry.spacing = GridLayout::spacing;
    geometry.padding = QMarginsF(GridLayout::padding, GridLayout::padding, GridLayout::padding,
                                 GridLayout::padding);
    geometry.pixelSize = pixelSize();
    tiles_->setTileGeometry(geometry);
    // The column count is set only when it differs, so relayouts that keep the same count leave
    // the library untouched.
    if (library_.columnCount() != layout_.columnCount) {
        library_.setColumnCount(layout_.columnCount);
    }
    // The focus is centred once the grid knows its real width.
    if (centresFocusOnLayout_ && isVisible() && width > 0) {
        // The flag is cleared before centring, so later relayouts, such as those after a resize,
        // no longer jump to the focus.
        centresFocusOnLayout_ = false;
        if (const auto focus = library_.focusedID()) {
            if (const auto row = model_->rowOf(*focus)) {
                tiles_->centreOn(*row);
            }
        }
    }
}

void PhotoGridView::viewChanged() {
    // The layout for the current width is compared with the stored one, so only a change of
    // columns or side, or a new pixel size, triggers a relayout.
    if (GridLayout::forWidth(tiles_->viewport()->width(), thumbnailSize_) != layout_ ||
        tiles_->tileGeometry().pixelSize != pixelSize()) {
        relayout();
    }
    QStringList ids;
    for (int row : tiles_->rowsHalfInView()) {
        // Turns each row that is half in view into its photo URL, keeping grid order, for use by
        // prefetch.
        ids << model_->items()[row].url;
    }
    visibleIDs_ = ids;
}

void PhotoGridView::showVisibleItems() {
    model_->setItems(library_.visibleItems());
    updateStatus();
    updateEmptyState();
}

void PhotoGridView::updateStatus() {
    GridStatusBar::Counts counts;
    counts.visible = library_.visibleItems().size();
    counts.scanned = library_.items().size();
    counts.marked = library_.checkedIDs().size();
    counts.markedBytes = library_.checkedBytes();
    counts.focused = library_.focusedItem();
    statusBar_->setCounts(counts);
}

std::optional<GridEmptyState> PhotoGridView::emptyStateNow() const {
    return GridEmptyState::forFilters({
        .hasVisibleItems = !library_.visibleItems().isEmpty(),
        .hasItems = !library_.items().isEmpty(),
        .searchText = library_.searchText(),
        .showsOnlyChecked = library_.showsOnlyChecked(),
        .hasRatingFilter = library_.ratingFilter().has_value(),
    });
}

void PhotoGridView::updateEmptyState() {
    const std::optional<GridEmptyState> state = emptyStateNow();
    // With no state, the placeholder is just hidden and keeps its old texts.
    emptyState_->setVisible(state.has_value());
    if (state) {
        emptyState_->setSymbol(state->symbol);
        emptyState_->setTitle(state->title);
        emptyState_->setDescription(state->description);
        emptyState_->setAction(state->buttonTitle);
        // The action button is kept out of the keyboard focus each time the action is set, as with
        // the buttons found at construction.
        if (QPushButton* button = emptyState_->actionButton()) {
            button->setFocusPolicy(Qt::NoFocus);
        }
    }
}

void PhotoGridView::resetEmptyStateCause() {
    // The cause is recomputed at click time rather than remembered, so the button undoes whatever
    // hides the photos at that moment.
    const std::optional<GridEmptyState> state = emptyStateNow();
    if (!state) {
        return;
    }
    switch (state->cause) {
        case GridEmptyState::Cause::noMatches:
            library_.setSearchText({});
            break;
        case GridEmptyState::Cause::noMarkedFiles:
            library_.setShowsOnlyChecked(false);
            break;
        case GridEmptyState::Cause::noMatchingRatings:
            library_.setRatingFilter(std::nullopt);
            break;
        case GridEmptyState::Cause::allFilesHidden:
            library_.setHiddenExtensions({});
            break;
    }
}

void PhotoGridView::focusChanged() {
    const auto focus = library_.focusedID();
    if (!focus) {
        return;
    }
    // This scrolls only as far as needed to show the focused row. A focus that is not in the
    // visible list leaves the view where it is.
    if (const auto row = model_->rowOf(*focus)) {
        tiles_->scrollTo(model_->index(*row), TileView::EnsureVisible);
    }
}

}  // namespace sorvela
