/*
 * Lays out the loupe as a horizontal splitter, with the photo area and the filmstrip on one side
 * and a bounded inspector column of stacked tabs on the other, plus a hidden row of toggle buttons
 * meant for the window's toolbar. Signals from the library, preset and edit stores drive the
 * private refreshers. restartLoad feeds the loader, and the loader's changed signal leads to
 * showLoadedState. The other refreshers read the stores afresh on each call. The library model
 * decides whether the inspector shows and which tab it shows; this view mirrors that and reports a
 * column dragged shut back to the model.
 */
#include "views/loupe/LoupeView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/PresetStore.h"
#include "views/common/Symbols.h"
#include "views/filmstrip/FilmstripView.h"
#include "views/inspectors/MetadataInspector.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeInfoBar.h"
#include "views/loupe/LoupeInspectorTabs.h"
#include "views/loupe/ZoomableImageView.h"
#include "views/sheets/CopyButton.h"
#include "views/sheets/PhotoContextMenu.h"

namespace sorvela {

namespace {

// Fixed text for one toggle; title and help go through Texts::localized when the button is made.
struct InspectorToggle {
    LibraryViewModel::InspectorTab tab;
    const char* title;
    const char* symbol;
    const char* help;
};

// The constructor adds one toggle and one stack page per entry in this order, and lookups use the
// tab's integer value, so this order must follow the enum's values.
constexpr InspectorToggle inspectorToggles[] = {
    {LibraryViewModel::InspectorTab::info, "Info", "info.circle", "Show / hide info (I)"},
    {LibraryViewModel::InspectorTab::edit, "Edit", "slider.horizontal.3", "Show / hide edit (E)"},
    {LibraryViewModel::InspectorTab::presets, "Presets", "camera.filters",
     "Show / hide presets (P)"},
};

// A place for a view made elsewhere, empty until it is filled.
QWidget* makeSlot(QWidget* parent) {
    // fill() empties and refills this layout, so every slot needs it; zero margins and spacing let
    // the content fill the slot exactly.
    auto* slot = new QWidget(parent);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

// Decided from the path alone, through MediaKinds::ofPath.
bool isVideo(const QString& url) {
    return MediaKinds::ofPath(url) == MediaKind::video;
}

}  // namespace

// The info bar's typical width, the overlay padding on both sides, the splitter handle as the
// current style draws it, and the inspector's least width.
int LoupeView::leastWidthWithInspector() {
    return LoupeInfoBar::typicalWidth() + 2 * LoupeImageArea::overlayPadding +
           QApplication::style()->pixelMetric(QStyle::PM_SplitterWidth) + inspectorMinimumWidth;
}

// Members start in header order, so column_ exists before tabs_ is parented to it; the loader's
// neighbour callback holds the library by reference, which must outlive the loader.
LoupeView::LoupeView(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
                     QWidget* parent, LoupeServices services)
    : QWidget(parent),
      library_(library),
      presets_(presets),
      edits_(edits),
      loader_(new LoupeImageLoader(
          services,
          [&library](const QString& url, int radius) { return library.neighbours(url, radius); },
          this)),
      area_(new LoupeImageArea(library.zoomRequest(), this)),
      filmstripSlot_(makeSlot(this)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      column_(new QWidget(this)),
      tabs_(new QStackedWidget(column_)),
      toggleGroup_(new QWidget(this)) {
    // The toggles belong in the window's toolbar (placeInspectorToggles); until they are
    // placed there they stay hidden.
    toggleGroup_->hide();
    auto* toggleRow = new QHBoxLayout(toggleGroup_);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    // Each pass appends to toggles_ and tabs_ together, so both lists share the table's indices.
    for (const InspectorToggle& entry : inspectorToggles) {
        toggleRow->addWidget(makeToggle(entry.tab, Texts::localized(entry.title),
                                        QString::fromLatin1(entry.symbol),
                                        Texts::localized(entry.help)));
        // Placeholder pages; the Info page is filled below, and the Edit and Presets pages are
        // left to installEditAndPresetTabs.
        tabs_->addWidget(makeSlot(tabs_));
    }

    auto* photoColumn = new QWidget(splitter_);
    auto* photoLayout = new QVBoxLayout(photoColumn);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->setSpacing(0);
    // Stretch 1 gives the image all spare height; the divider and filmstrip keep their own
    // heights.
    photoLayout->addWidget(area_, 1);
    auto* divider = new QFrame(photoColumn);
    divider->setFrameShape(QFrame::HLine);
    photoLayout->addWidget(divider);
    photoLayout->addWidget(filmstripSlot_);

    // These bounds hold while the column is dragged, except when it collapses to zero.
    column_->setMinimumWidth(inspectorMinimumWidth);
    column_->setMaximumWidth(inspectorMaximumWidth);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(tabs_);

    splitter_->addWidget(photoColumn);
    splitter_->addWidget(column_);
    // Only the inspector may collapse, and columnMoved turns a collapse into hiding it.
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, true);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // The sizes are relative. The large first value lets the photo take the spare width, and the
    // column's bounds then hold it between 240 and 440.
    splitter_->setSizes({10000, inspectorIdealWidth});
    connect(splitter_, &QSplitter::splitterMoved, this, &LoupeView::columnMoved);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(splitter_, 1);

    area_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Opens a menu only when one is set and a photo is focused, at the click mapped to global
    // coordinates as PhotoMenu expects.
    connect(area_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const std::optional<PhotoItem> item = library_.focusedItem();
        if (photoMenu_ && item) {
            photoMenu_(*item, area_->mapToGlobal(at));
        }
    });

    // zoom_ is cached for the info bar, which shows it only while an image is loaded.
    connect(area_->zoomView(), &ZoomableImageView::zoomChanged, this, [this](ZoomState state) {
        zoom_ = state;
        refreshInfoBar();
    });
    // The library's zoom request is pushed into the zoom view; the view reports its resulting
    // state back through zoomChanged.
    connect(&library_, &LibraryViewModel::zoomRequestChanged, this,
            [this] { area_->zoomView()->setZoomRequest(library_.zoomRequest()); });
    connect(loader_, &LoupeImageLoader::changed, this, &LoupeView::showLoadedState);

    // Whatever may change the photo or its look restarts the load; the loader keeps a
    // load whose photo and look revision stayed the same.
    for (auto signal :
         {&LibraryViewModel::focusedIDChanged, &LibraryViewModel::visibleItemsChanged}) {
        // A new focus or a new visible list restarts the load at once, not deferred.
        connect(&library_, signal, this, &LoupeView::restartLoad);
    }
    // Preset changes, hover included, go through restartLoadSoon, so a burst gives one load.
    for (auto signal : {&PresetStore::selectedIDChanged, &PresetStore::isEnabledChanged,
                        &PresetStore::amountChanged, &PresetStore::hoveredIDChanged,
                        &PresetStore::presetsChanged}) {
        connect(&presets_, signal, this, [this] {
            restartLoadSoon();
            refreshInfoBar();
            refreshToggleTints();
        });
    }
    // Edits leave the info bar alone; the tints change because the Edit toggle is accented by the
    // focused photo's adjustments.
    connect(&edits_, &EditStore::adjustmentsChanged, this, [this] {
        restartLoadSoon();
        refreshToggleTints();
    });

    for (auto signal : {&LibraryViewModel::checkedIDsChanged, &LibraryViewModel::ratingsChanged,
                        &LibraryViewModel::visibleItemsChanged, &LibraryViewModel::focusedIDChanged,
                        &LibraryViewModel::showsLoupeOverlaysChanged}) {
        connect(&library_, signal, this, [this] {
            refreshInfoBar();
            // Later changes animate the overlays; the first call at the end of the constructor
            // does not.
            refreshOverlays(true);
        });
    }
    connect(&library_, &LibraryViewModel::focusedIDChanged, this, &LoupeView::refreshToggleTints);
    connect(&library_, &LibraryViewModel::showsInspectorChanged, this,
            &LoupeView::refreshInspector);
    connect(&library_, &LibraryViewModel::inspectorTabChanged, this, &LoupeView::refreshInspector);

    installEditAndPresetTabs(*this, library_, presets_, edits_);
    // Made without a parent; adding it to the slot's layout in fill reparents it.
    auto* filmstrip = new FilmstripView(library_, nullptr, &services.thumbnails);
    filmstrip->setContextMenuFactory([this](const PhotoItem& item, QWidget* parent) {
        return PhotoContextMenu::make(item, library_, presets_, edits_, parent);
    });
    fill(filmstripSlot_, filmstrip);
    fill(inspectorSlot(InspectorTab::info), new MetadataInspector(library_));
    fill(copyButtonSlot(), new CopyButton(library_, presets_, edits_));
    // The default menu; setPhotoMenu replaces it.
    photoMenu_ = [this](const PhotoItem& item, const QPoint& at) {
        PhotoContextMenu::popup(item, at, library_, presets_, edits_, this);
    };

    // Brings the view into line with the stores before any signal arrives.
    refreshInspector();
    refreshToggleTints();
    restartLoad();
    refreshOverlays(false);
}

LoupeView::~LoupeView() {
    // The toolbar's item owns the toggles; a toolbar that went first took both with it.
    if (toolbar_ != nullptr && toolbarItem_ != nullptr) {
        toolbar_->removeAction(toolbarItem_);
        delete toolbarItem_;
    }
}

void LoupeView::placeInspectorToggles(QToolBar& toolbar) {
    toolbar_ = &toolbar;
    // The item's visibility starts from this view's, so a hidden loupe puts no toggles on screen.
    toolbarItem_ = toolbar.addWidget(toggleGroup_);
    toolbarItem_->setVisible(isVisible());
}

void LoupeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The toolbar item follows this view's visibility in both events.
    if (toolbarItem_ != nullptr) {
        toolbarItem_->setVisible(true);
    }
}

void LoupeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (toolbarItem_ != nullptr) {
        toolbarItem_->setVisible(false);
    }
}

QWidget* LoupeView::copyButtonSlot() const {
    return area_->copyButtonSlot();
}

QWidget* LoupeView::inspectorSlot(InspectorTab tab) const {
    // The stack page index equals the tab's integer value, as set by the table's order.
    return tabs_->widget(static_cast<int>(tab));
}

void LoupeView::fill(QWidget* slot, QWidget* content) {
    QLayout* layout = slot->layout();
    // Takes out every item and deletes its widget (placeholder or earlier content), then adds
    // content, which the layout reparents into the slot.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(content);
}

QToolButton* LoupeView::inspectorToggle(InspectorTab tab) const {
    // QList::value gives nullptr for an index with no toggle.
    return toggles_.value(static_cast<int>(tab));
}

QToolButton* LoupeView::makeToggle(InspectorTab tab, const QString& title, const QString& symbol,
                                   const QString& help) {
    auto* toggle = new QToolButton(toggleGroup_);
    toggle->setText(title);
    toggle->setAccessibleName(title);
    toggle->setIcon(Symbols::icon(symbol));
    toggle->setToolTip(help);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toggle->setFocusPolicy(Qt::NoFocus);
    // Kept so refreshToggleTints can redraw the icon tinted or plain.
    toggle->setProperty("symbol", symbol);
    // Qt flips the checked state before clicked; refreshInspector resets every toggle from the
    // model, so a toggle the model declined reverts.
    connect(toggle, &QToolButton::clicked, this, [this, tab] {
        library_.toggleInspector(tab);
        refreshInspector();  // the click flipped the button; the model decides
    });
    toggles_.append(toggle);
    return toggle;
}

void LoupeView::restartLoadSoon() {
    // A slider drag or an amount drag changes the look many times in one turn of the
    // event loop (a value, then the adjustments it implies): the load restarts once, with
    // the last of them.
    if (std::exchange(restartPending_, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before loading, so a change made during the load queues another restart.
            restartPending_ = false;
            restartLoad();
        },
        Qt::QueuedConnection);
}

void LoupeView::restartLoad() {
    const std::optional<QString>& focused = library_.focusedID();
    // The look comes from edits_.preset for the active preset and the focused ID, with an empty ID
    // when nothing is focused; with no focused item, the loader gets none.
    loader_->load(library_.focusedItem(),
                  edits_.preset(presets_.activePreset(), focused.value_or(QString())));
}

// Cases are tried in order: an image, an unreadable file, a video, no focus, and otherwise a
// spinner. A focused video with a loaded image therefore shows the image.
void LoupeView::showLoadedState() {
    const std::optional<PhotoItem> item = library_.focusedItem();
    if (const QImage& image = loader_->image(); !image.isNull()) {
        area_->showImage(image, loader_->displayPixelSize());
    } else if (loader_->isUnreadable()) {
        // The file name is passed only when a photo is focused.
        area_->showUnreadable(item ? std::optional(FileURL::fileName(item->url).toString())
                                   : std::nullopt);
    } else if (item && isVideo(item->url)) {
        area_->showVideo(item->url);
    } else if (!item) {
        area_->showNothing();  // nothing is focused: nothing is coming either
    } else {
        area_->showSpinner();
    }
    refreshInfoBar();
}

void LoupeView::refreshInfoBar() {
    const std::optional<PhotoItem> item = library_.focusedItem();
    // With no focus, the bar keeps its last contents.
    if (!item) {
        return;
    }
    const bool hasImage = !loader_->image().isNull();
    LoupeInfoBar::Contents contents;
    contents.fileName = FileURL::fileName(item->url).toString();
    // One-based: the third of 40 visible photos gives position 3 and total 40; a missing index
    // shows 1.
    contents.position = static_cast<int>(library_.focusedIndex().value_or(0)) + 1;
    contents.total = static_cast<int>(library_.visibleItems().size());
    contents.isChecked = library_.checkedIDs().contains(item->url);
    contents.rating = library_.rating(item->url);
    contents.zoom = hasImage ? std::optional(zoom_) : std::nullopt;
    contents.preset = presets_.activePreset();
    contents.isLoadingFullResolution = loader_->isLoadingFullResolution();
    contents.isFullResolutionUnavailable = loader_->isFullResolutionUnavailable();
    area_->infoBar()->setContents(contents);
    // The photo's least width follows what the bar must show whole.
    area_->updateGeometry();
    // Overlays are placed again after the bar's size may have changed.
    area_->placeOverlays();
}

void LoupeView::refreshOverlays(bool animated) {
    const bool overlays = library_.showsLoupeOverlays();
    // Photo overlays need a focused photo, and the second flag needs at least one checked photo;
    // both need overlays turned on.
    area_->setOverlaysShown(overlays && library_.focusedItem().has_value(),
                            overlays && !library_.checkedIDs().isEmpty(), animated);
}

void LoupeView::refreshInspector() {
    const bool shown = library_.showsInspector();
    const InspectorTab tab = library_.inspectorTab();
    // A column dragged shut reopens at its ideal width. With a splitter 1000 wide, the sizes
    // become 700 and 300; std::max keeps the photo side non-negative when the splitter is narrower
    // than 300.
    if (shown && splitter_->sizes().value(1) == 0) {
        const int total = splitter_->width();
        splitter_->setSizes({std::max(0, total - inspectorIdealWidth), inspectorIdealWidth});
    }
    column_->setVisible(shown);
    tabs_->setCurrentIndex(static_cast<int>(tab));
    if (toggleGroup_ == nullptr) {
        return;  // the window's toolbar went first, with the toggles
    }
    for (const InspectorToggle& entry : inspectorToggles) {
        // When shown, only the current tab's toggle is checked; when hidden, none are.
        inspectorToggle(entry.tab)->setChecked(shown && tab == entry.tab);
    }
}

void LoupeView::refreshToggleTints() {
    if (toggleGroup_ == nullptr) {
        return;
    }
    // The accent is the palette's Highlight color.
    const QColor accent = palette().color(QPalette::Highlight);
    auto tint = [&](InspectorTab tab, bool accented) {
        QToolButton* toggle = inspectorToggle(tab);
        const QString symbol = toggle->property("symbol").toString();
        toggle->setIcon(accented ? Symbols::icon(symbol, accent) : Symbols::icon(symbol));
        toggle->setProperty("accented", accented);
    };
    const std::optional<QString>& focused = library_.focusedID();
    // Edit is accented when the focused photo has adjustments, and Presets when a preset is
    // active; Info is never tinted.
    tint(InspectorTab::edit, focused && !edits_.adjustments(*focused).isEmpty());
    tint(InspectorTab::presets, presets_.activePreset().has_value());
}

void LoupeView::columnMoved() {
    // Dragging the column shut hides the inspector, which the library remembers.
    if (library_.showsInspector() && splitter_->sizes().value(1) == 0) {
        library_.setShowsInspector(false);
    }
}

}  // namespace sorvela
