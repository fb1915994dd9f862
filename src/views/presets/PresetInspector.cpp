/*
 * Builds the presets sidebar panel and keeps its grid in step with the preset store, the library's
 * focus and the search field. The constructor wires store signals to rebuild, which recomputes the
 * sections through the static sections and matching and resets the grid and the no-results label,
 * and to the grid's amount, its selection and the Remove button's state. loadSource fetches a
 * thumbnail of the focused photo through the keyed task and gives it to the grid as the photo
 * every tile previews. It runs on show, on focus changes while visible, and when previews are
 * switched. Dropped local files go to the store's background import, and hiding cancels the load
 * and ends any hover preview.
 */
#include "views/presets/PresetInspector.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/MediaKind.h"
#include "models/FileURL.h"
#include "platform/Texts.h"
#include "platform/UserDefaults.h"
#include "services/ThumbnailService.h"
#include "utilities/PresetTileRenderer.h"
#include "utilities/SearchFolding.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/AlertDialog.h"
#include "views/common/Divider.h"
#include "views/common/Symbols.h"
#include "views/presets/CurrentPresetCard.h"
#include "views/presets/PresetSearchField.h"

namespace sorvela {

namespace {

// Defaults key for the previews switch; a value never stored reads as on.
const QString previewsKey = QStringLiteral("presetPreviews");

// A flat icon button for the bottom bar; NoFocus keeps a click on it from taking keyboard focus
// away from the photo or the search field.
QToolButton* barButton(QWidget* parent, const char* symbol, const char* name, const char* help) {
    auto* button = new QToolButton(parent);
    button->setIcon(Symbols::icon(QString::fromLatin1(symbol)));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(Texts::localized(name));
    button->setToolTip(Texts::localized(help));
    return button;
}

// Spaces and tabs off both ends; line breaks stay.
QString trimmedQuery(const QString& query) {
    qsizetype start = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start])) {
        ++start;
    }
    // Example: "  ab\t\n " becomes "ab\t\n", because the newline stops the scan from the end
    // before it reaches the tab.
    while (end > start && blank(query[end - 1])) {
        --end;
    }
    return query.mid(start, end - start);
}

}  // namespace

PresetInspector::PresetInspector(LibraryViewModel& library, PresetStore& store, QWidget* parent,
                                 PresetTileRenderer* renderer, UserDefaults* defaults)
    : QWidget(parent), library_(library), store_(store),
      defaults_(defaults ? *defaults : UserDefaults::standard()) {
    setAcceptDrops(true);
    // Read before the bar is built, so the previews button starts checked to match it.
    showsPreviews_ = defaults_.boolValue(previewsKey).value_or(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    card_ = new CurrentPresetCard(store_, this);
    auto* cardFrame = new QVBoxLayout;
    cardFrame->setContentsMargins(12, 12, 12, 12);
    cardFrame->addWidget(card_);
    column->addLayout(cardFrame);
    column->addWidget(makeDivider(this));

    search_ = new PresetSearchField(this);
    auto* searchFrame = new QVBoxLayout;
    searchFrame->setContentsMargins(8, 8, 8, 8);
    searchFrame->addWidget(search_);
    column->addLayout(searchFrame);
    // query_ keeps the raw text; sections() and rebuild() trim it themselves, so a query of only
    // spaces shows the full grid.
    connect(search_, &PresetSearchField::queryChanged, this, [this](const QString& query) {
        query_ = query;
        rebuild();
    });

    grid_ = new PresetGridView(store_, renderer ? *renderer : PresetTileRenderer::shared(), this);
    column->addWidget(grid_, 1);
    // The none cell clears the selection, a preset cell selects that preset, and the importer cell
    // starts the same import as the plus button.
    connect(grid_, &PresetGridView::cellClicked, this, [this](const PresetGridCell& cell) {
        switch (cell.kind) {
        case PresetGridCell::Kind::importer:
            store_.chooseAndImport();
            break;
        case PresetGridCell::Kind::none:
            store_.setSelectedID(std::nullopt);
            break;
        case PresetGridCell::Kind::preset:
            store_.setSelectedID(cell.preset->id());
            break;
        }
    });
    connect(grid_, &PresetGridView::headerClicked, this, &PresetInspector::toggle);

    // A child of the grid with no layout, so it lies over the grid's area and its geometry has to
    // be set by hand in rebuild and resizeEvent.
    placeholder_ = new QLabel(grid_);
    static_cast<QLabel*>(placeholder_)->setTextFormat(Qt::PlainText);
    static_cast<QLabel*>(placeholder_)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel*>(placeholder_)->setWordWrap(true);
    placeholder_->hide();

    column->addWidget(makeDivider(this));
    auto* bar = new QWidget(this);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(10, 7, 10, 7);
    buttons->setSpacing(12);
    auto* add = barButton(bar, "plus", "Import Presets…",
                          "Import Lightroom presets (.lrtemplate / .xmp), or folders of them. You "
                          "can also drop them here.");
    connect(add, &QToolButton::clicked, this, [this] { store_.chooseAndImport(); });
    remove_ = barButton(bar, "minus", "Remove Preset", "Move the selected imported preset to the Trash");
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (const auto preset = store_.selectedPreset()) {
            store_.remove(*preset);
        }
    });
    previews_ = barButton(bar, "photo", "Preview Thumbnails", "Show the photo through each preset");
    previews_->setCheckable(true);
    previews_->setChecked(showsPreviews_);
    // The choice is stored at once; switching off makes loadSource clear the grid's source through
    // its early return.
    connect(previews_, &QToolButton::toggled, this, [this](bool on) {
        showsPreviews_ = on;
        defaults_.setValue(previewsKey, on);
        loadSource();
    });
    auto* folder = barButton(bar, "folder", "Show Presets Folder", "Show imported presets in the file manager");
    connect(folder, &QToolButton::clicked, this, [this] { store_.revealFolder(); });
    buttons->addWidget(add);
    buttons->addWidget(remove_);
    buttons->addStretch();
    buttons->addWidget(previews_);
    buttons->addWidget(folder);
    column->addWidget(bar);

    connect(&store_, &PresetStore::presetsChanged, this, &PresetInspector::rebuild);
    connect(&store_, &PresetStore::expandedCategoriesChanged, this, &PresetInspector::rebuild);
    connect(&store_, &PresetStore::amountChanged, this, [this] { grid_->setAmount(store_.amount()); });
    // The least scroll leaves a tile that is already visible where it is, unlike the centring done
    // on show.
    connect(&store_, &PresetStore::selectedIDChanged, this, [this] {
        grid_->setSelectedID(store_.selectedID());
        updateBottomBar();
        if (const auto& id = store_.selectedID()) {
            grid_->scrollToCell(*id, false);
        }
    });
    connect(&store_, &PresetStore::loadErrorChanged, this, &PresetInspector::showProblem);
    // The tiles follow the focus only while the panel is on screen; it catches up when shown.
    connect(&library_, &LibraryViewModel::focusedIDChanged, this, [this] {
        if (isVisible()) {
            loadSource();
        }
    });

    // The grid is seeded once here, because the connections above only pass on later changes.
    grid_->setAmount(store_.amount());
    grid_->setSelectedID(store_.selectedID());
    rebuild();
    updateBottomBar();
}

PresetInspector::~PresetInspector() {
    // A preview a tile had started ends with the panel.
    store_.setHoveredID(std::nullopt);
}

// Both the query and each title are folded before the substring test, so the match ignores what
// the fold removes on either side.
QList<DevelopPreset> PresetInspector::matching(const QList<DevelopPreset>& presets,
                                               const QString& query) {
    const QString trimmed = trimmedQuery(query);
    if (trimmed.isEmpty()) {
        return presets;
    }
    const QString folded = SearchFolding::fold(trimmed);
    QList<DevelopPreset> matches;
    for (const DevelopPreset& preset : presets) {
        if (SearchFolding::fold(preset.title()).contains(folded)) {
            matches.append(preset);
        }
    }
    return matches;
}

// Without a search, the first section always exists. It has no title while nothing is imported and
// then holds the None cell and the importer cell; otherwise it is titled "Imported" and holds None
// plus every imported preset. While searching, None and the importer never appear, and Imported
// shows only when it has matches.
QList<PresetGridSection> PresetInspector::sections(const PresetStore& store, const QString& query) {
    const bool searching = !trimmedQuery(query).isEmpty();
    QList<PresetGridSection> sections;
    auto presetCells = [](const QList<DevelopPreset>& presets) {
        QList<PresetGridCell> cells;
        for (const DevelopPreset& preset : presets) {
            cells.append({PresetGridCell::Kind::preset, preset});
        }
        return cells;
    };

    const QList<DevelopPreset> imported = matching(store.presets(), query);
    if (!searching) {
        PresetGridSection first;
        if (!store.presets().isEmpty()) {
            first.title = Texts::localized("Imported");
            // The total is used here; it equals the cell count, since a blank query makes matching
            // return every preset.
            first.count = int(store.presets().size());
        }
        first.cells.append({PresetGridCell::Kind::none, std::nullopt});
        first.cells.append(presetCells(imported));
        if (store.presets().isEmpty()) {
            first.cells.append({PresetGridCell::Kind::importer, std::nullopt});
        }
        sections.append(first);
    } else if (!imported.isEmpty()) {
        sections.append({Texts::localized("Imported"), int(imported.size()), std::nullopt,
                         presetCells(imported)});
    }

    for (const PresetStore::Category& category : store.builtInCategories()) {
        const QList<DevelopPreset> matches = matching(category.presets, query);
        if (matches.isEmpty()) {
            continue;
        }
        // The count is of the matches: a category of 12 presets with 3 matching titles gets a
        // header of 3 and, while searching, three cells.
        PresetGridSection section{category.name, int(matches.size()), std::nullopt, {}};
        // isExpanded stays unset while searching, so every category with a match shows its cells
        // whatever the stored expansion.
        if (!searching) {
            section.isExpanded = store.expandedCategories().contains(category.name);
        }
        // The dereference happens only when searching is false, which is exactly when isExpanded
        // was assigned above.
        if (searching || *section.isExpanded) {
            section.cells = presetCells(matches);
        }
        sections.append(section);
    }
    return sections;
}

// QSet::remove reports whether the name was there, so an open category closes and a closed one
// opens; the store's expandedCategoriesChanged then rebuilds the grid.
void PresetInspector::toggle(const QString& category) {
    QSet<QString> expanded = store_.expandedCategories();
    if (!expanded.remove(category)) {
        expanded.insert(category);
    }
    store_.setExpandedCategories(expanded);
}

QString PresetInspector::placeholderText() const {
    return placeholder_->isVisible() ? static_cast<QLabel*>(placeholder_)->text() : QString();
}

void PresetInspector::rebuild() {
    const QList<PresetGridSection> sections = PresetInspector::sections(store_, query_);
    grid_->setSections(sections);
    const bool searching = !trimmedQuery(query_).isEmpty();
    // Only a search can empty the grid, since with a blank query the first section always exists.
    const bool nothingFound = searching && sections.isEmpty();
    static_cast<QLabel*>(placeholder_)->setText(
        nothingFound ? Texts::format(Texts::localized("No Results for “%@”\nCheck the spelling or try a new search."),
                                     {query_})
                     : QString());
    placeholder_->setVisible(nothingFound);
    // Inset 12 px on each side so the wrapped text keeps off the grid's edges.
    placeholder_->setGeometry(grid_->rect().adjusted(12, 0, -12, 0));
}

void PresetInspector::updateBottomBar() {
    const auto selected = store_.selectedPreset();
    // Remove is enabled only for a selected preset that the store places in no category, which
    // sections() lists under Imported.
    remove_->setEnabled(selected && !store_.category(selected->id()));
}

void PresetInspector::loadSource() {
    sourceLoad_.cancel();
    const auto item = library_.focusedItem();
    const auto kind = item ? MediaKinds::fromExtension(FileURL::pathExtension(item->url)) : std::nullopt;
    // An extension with no known media kind is treated like a video: the tiles get no photo.
    if (!showsPreviews_ || !item || !kind || *kind == MediaKind::video) {
        grid_->setSource(std::nullopt);
        return;
    }
    const QString path = item->url;
    // The tiles render only while shown. Those of the photo they already preview catch up
    // at once; those of another photo wait for its thumbnail rather than render the old
    // one first.
    if (grid_->source() && grid_->source()->path == path) {
        grid_->requestVisibleRenders();
    }
    // The thumbnail is requested at sourcePixelSize with this load's token; the callback receives
    // the path it was started for.
    sourceLoad_.restart(path);
    sourceLoad_.deliver(
        ThumbnailService::shared().thumbnail(path, sourcePixelSize, sourceLoad_.token()),
        [this, path](const QImage& image) {
            if (!image.isNull()) {
                grid_->setSource(PresetGridView::Source{image, path});
            } else {
                // A thumbnail that cannot be made leaves the previous photo in the tiles.
                grid_->requestVisibleRenders();
            }
        });
}

// At most one alert at a time: alert_ is a QPointer and reads null once the dialog has deleted
// itself on close, so a later error can show. A hidden panel waits, and showEvent calls this
// again.
void PresetInspector::showProblem() {
    if (!store_.loadError() || alert_ || !isVisible()) {
        return;
    }
    alert_ = new AlertDialog(Texts::localized("Preset Problem"), *store_.loadError(), window());
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the alert clears the store's error, so the same problem is not raised again on the
    // next show.
    connect(alert_, &QDialog::finished, this, [this] { store_.setLoadError(std::nullopt); });
    alert_->open();
}

void PresetInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The chosen preset's category opens, and its tile is centred.
    if (const auto category = store_.category(store_.selectedID())) {
        QSet<QString> expanded = store_.expandedCategories();
        expanded.insert(category->name);
        store_.setExpandedCategories(expanded);
    }
    if (const auto& id = store_.selectedID()) {
        grid_->scrollToCell(*id, true);
    }
    // Catches up with focus changes and store errors that came in while the panel was hidden.
    loadSource();
    showProblem();
}

void PresetInspector::hideEvent(QHideEvent* event) {
    // Any pending thumbnail load is cancelled so no source reaches the hidden grid.
    sourceLoad_.cancel();
    store_.setHoveredID(std::nullopt);
    QWidget::hideEvent(event);
}

void PresetInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeholder_->setGeometry(grid_->rect().adjusted(12, 0, -12, 0));
}

void PresetInspector::setDropTargeted(bool targeted) {
    isDropTargeted_ = targeted;
    update();
}

// Only drags that carry URLs are accepted; others are left ignored and draw no highlight.
void PresetInspector::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        // Always a copy: accepting a move would tell the file manager to delete the originals.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        setDropTargeted(true);
    }
}

// Ends the highlight when the drag leaves without dropping.
void PresetInspector::dragLeaveEvent(QDragLeaveEvent*) { setDropTargeted(false); }

void PresetInspector::dropEvent(QDropEvent* event) {
    setDropTargeted(false);
    QStringList paths;
    // Only local files are kept; other URLs are dropped silently.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    // The drop is accepted as a copy even when no local file came with it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (paths.isEmpty()) {
        return;
    }
    // A dropped folder may be large or on a slow card; the import goes ahead if the panel
    // closes meanwhile.
    store_.importPresetsInBackground(paths);
}

// While a drag is over the panel, a 2 px highlight frame, inset by 4, is drawn over the normal
// painting.
void PresetInspector::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!isDropTargeted_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
}

}  // namespace sorvela
