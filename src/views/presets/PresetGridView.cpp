#include "views/presets/PresetGridView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "utilities/PresetTileRenderer.h"
#include "viewmodels/PresetStore.h"
#include "views/presets/PresetTilePainter.h"

namespace sorvela {

PresetGridView::PresetGridView(PresetStore& store, PresetTileRenderer& renderer, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store), renderer_(renderer) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(hoverDelayMs);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] {
        if (hoveredPresetID_) {
            store_.setHoveredID(hoveredPresetID_);
        }
    });
}

PresetGridView::~PresetGridView() {
    for (auto it = requested_.cbegin(); it != requested_.cend(); ++it) {
        renderer_.withdraw(rendererKey(it.key()));
    }
}

void PresetGridView::setSections(const QList<PresetGridSection>& sections) {
    sections_ = sections;
    relayout();
}

void PresetGridView::setSource(const std::optional<Source>& source) {
    if (source_ == source) {
        return;
    }
    source_ = source;
    relayout();  // cells are taller with a thumbnail area
}

void PresetGridView::setAmount(double amount) {
    if (amount_ == amount) {
        return;
    }
    amount_ = amount;
    requestVisibleRenders();
    viewport()->update();
}

void PresetGridView::setSelectedID(const std::optional<QString>& id) {
    selectedID_ = id;
    viewport()->update();
}

void PresetGridView::relayout() {
    const int cellWidth = PresetGridLayout::cellWidthFor(viewport()->width());
    layout_ = PresetGridLayout::make(sections_, viewport()->width(),
                                     PresetTilePainter::headerHeight(font()),
                                     PresetTilePainter::cellHeight(cellWidth, source_.has_value(), font()));
    verticalScrollBar()->setRange(0, std::max(0, layout_.height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(24);
    requestVisibleRenders();
    refreshHoverUnderPointer();
    viewport()->update();
}

void PresetGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PresetGridView::scrollContentsBy(int, int) {
    requestVisibleRenders();
    refreshHoverUnderPointer();
    viewport()->update();
}

QStringList PresetGridView::visibleCells() const {
    QStringList identities;
    const QRect visible(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
    for (const PresetGridLayout::Cell& placed : layout_.cells) {
        if (placed.rect.intersects(visible)) {
            identities << sections_[placed.section].cells[placed.index].identity();
        }
    }
    return identities;
}

std::optional<QRect> PresetGridView::cellRect(const QString& identity) const {
    for (const PresetGridLayout::Cell& placed : layout_.cells) {
        if (sections_[placed.section].cells[placed.index].identity() == identity) {
            return placed.rect.translated(0, -verticalScrollBar()->value());
        }
    }
    return std::nullopt;
}

QString PresetGridView::rendererKey(const QString& identity) const {
    return QString::number(quintptr(this), 16) + QLatin1Char('|') + identity;
}

void PresetGridView::requestVisibleRenders() {
    const QStringList visible = isVisible() ? visibleCells() : QStringList();
    // Tiles that left the view, or were hidden with it, give their place in the queue to
    // those on screen.
    for (auto it = requested_.begin(); it != requested_.end();) {
        if (!visible.contains(it.key())) {
            renderer_.withdraw(rendererKey(it.key()));
            it = requested_.erase(it);
        } else {
            ++it;
        }
    }
    if (!source_ || visible.isEmpty()) {
        return;
    }
    for (const PresetGridLayout::Cell& placed : layout_.cells) {
        const PresetGridCell& cell = sections_[placed.section].cells[placed.index];
        const QString identity = cell.identity();
        if (!visible.contains(identity)) {
            continue;
        }
        if (cell.kind == PresetGridCell::Kind::none) {
            rendered_.insert(identity, {RenderKey{source_->image.cacheKey(), source_->path, {}, 0},
                                        source_->image});
            continue;
        }
        if (cell.kind != PresetGridCell::Kind::preset) {
            continue;
        }
        const RenderKey key{source_->image.cacheKey(), source_->path, cell.preset->revision(), amount_};
        if (rendered_.value(identity).key == key || requested_.value(identity) == key) {
            continue;
        }
        requested_.insert(identity, key);
        renderer_.request(rendererKey(identity), source_->image, source_->path, *cell.preset, amount_,
                          this, [this, identity, key](const QImage& image) {
                              requested_.remove(identity);
                              rendered_.insert(identity, {key, image});
                              if (const auto rect = cellRect(identity)) {
                                  viewport()->update(*rect);
                              }
                          });
    }
}

void PresetGridView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const QRect visible(0, top, viewport()->width(), viewport()->height());
    painter.translate(0, -top);
    for (const PresetGridLayout::Cell& placed : layout_.cells) {
        if (!placed.rect.intersects(visible)) {
            continue;
        }
        const PresetGridCell& cell = sections_[placed.section].cells[placed.index];
        const bool isHovered = hovered_.kind == Hit::Kind::cell && hovered_.section == placed.section &&
                               hovered_.index == placed.index;
        if (cell.kind == PresetGridCell::Kind::importer) {
            PresetTilePainter::paintImportCell(painter, placed.rect, isHovered, palette());
            continue;
        }
        PresetTilePainter::TileState state;
        const std::optional<QString> id =
            cell.kind == PresetGridCell::Kind::preset ? std::optional(cell.preset->id()) : std::nullopt;
        state.isSelected = selectedID_ == id;
        state.isHovered = isHovered;
        state.hasSource = source_.has_value();
        if (state.hasSource) {
            state.thumbnail = rendered_.value(cell.identity()).image;
        }
        PresetTilePainter::paintTile(painter, placed.rect, cell, state, palette());
    }
    // Headers last, so a pinned one covers the tiles scrolled beneath it.
    for (const PresetGridLayout::Header& header : layout_.headers) {
        const QRect rect = PresetGridLayout::pinned(header, top);
        if (rect.intersects(visible)) {
            const bool isHovered = hovered_.kind == Hit::Kind::header && hovered_.section == header.section;
            PresetTilePainter::paintHeader(painter, rect, sections_[header.section], isHovered, palette());
        }
    }
}

PresetGridView::Hit PresetGridView::hitTest(const QPoint& position) const {
    const int top = verticalScrollBar()->value();
    const QPoint content = position + QPoint(0, top);
    for (const PresetGridLayout::Header& header : layout_.headers) {
        if (PresetGridLayout::pinned(header, top).contains(content)) {
            return {Hit::Kind::header, header.section, -1};
        }
    }
    for (const PresetGridLayout::Cell& placed : layout_.cells) {
        if (placed.rect.contains(content)) {
            return {Hit::Kind::cell, placed.section, placed.index};
        }
    }
    return {};
}

const PresetGridCell* PresetGridView::cellAt(const Hit& hit) const {
    if (hit.kind != Hit::Kind::cell || hit.section >= sections_.size() ||
        hit.index >= sections_[hit.section].cells.size()) {
        return nullptr;
    }
    return &sections_[hit.section].cells[hit.index];
}

QString PresetGridView::hoverIdentity(const Hit& hit) const {
    if (hit.kind == Hit::Kind::header) {
        return QStringLiteral("header:") + sections_[hit.section].title;
    }
    if (const PresetGridCell* cell = cellAt(hit)) {
        return QStringLiteral("cell:") + cell->identity();
    }
    return {};
}

void PresetGridView::setHovered(const Hit& hit) {
    const QString identity = hoverIdentity(hit);
    hovered_ = hit;
    if (identity == hoveredIdentity_) {
        return;
    }
    const bool leftATile = !hoveredIdentity_.isEmpty();
    hoveredIdentity_ = identity;
    hoverTimer_.stop();
    // The tooltip belongs to what the pointer left; it would otherwise float on until it
    // times out when no pointer move ends it (a window moved under a resting pointer).
    if (leftATile) {
        QToolTip::hideText();
    }
    // Leaving a tile ends its own preview, never another tile's.
    if (hoveredPresetID_ && store_.hoveredID() == hoveredPresetID_) {
        store_.setHoveredID(std::nullopt);
    }
    const PresetGridCell* cell = cellAt(hit);
    hoveredPresetID_ = cell && cell->kind == PresetGridCell::Kind::preset
                           ? std::optional(cell->preset->id())
                           : std::nullopt;
    if (hoveredPresetID_) {
        hoverTimer_.start();
    }
    viewport()->update();
}

void PresetGridView::refreshHoverUnderPointer() {
    // A tile can vanish from under a resting pointer (search, a closed section, scrolling);
    // that counts as leaving it.
    const QPoint position = viewport()->mapFromGlobal(QCursor::pos());
    const bool inside = isVisible() && viewport()->rect().contains(position);
    setHovered(inside ? hitTest(position) : Hit{});
}

void PresetGridView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(hitTest(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PresetGridView::leaveEvent(QEvent* event) {
    setHovered({});
    QAbstractScrollArea::leaveEvent(event);
}

void PresetGridView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A window moved under a resting pointer sends no pointer event, neither under X11 nor
    // elsewhere: its moves are watched so the tile now under the pointer is found again.
    window()->installEventFilter(this);
}

bool PresetGridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Move) {
        refreshHoverUnderPointer();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void PresetGridView::hideEvent(QHideEvent* event) {
    setHovered({});
    QAbstractScrollArea::hideEvent(event);
    requestVisibleRenders();  // withdraws them all
}

void PresetGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.kind == Hit::Kind::header) {
        // Fixed headers take no clicks.
        if (sections_[hit.section].isExpanded) {
            emit headerClicked(sections_[hit.section].title);
        }
    } else if (const PresetGridCell* cell = cellAt(hit)) {
        emit cellClicked(*cell);
    }
}

bool PresetGridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitTest(help->pos());
        QString text;
        if (const PresetGridCell* cell = cellAt(hit)) {
            text = cell->kind == PresetGridCell::Kind::importer
                       ? tr("Import Lightroom presets (.lrtemplate / .xmp), or folders of them. You can "
                            "also drop them on this sidebar.")
                       : PresetTilePainter::toolTip(*cell);
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            // Preset titles and summaries are shown as they are, never as markup.
            QToolTip::showText(help->globalPos(), text.toHtmlEscaped().replace('\n', "<br>"), viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PresetGridView::scrollToCell(const QString& identity, bool centred) {
    const auto rect = cellRect(identity);
    if (!rect) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const QRect content = rect->translated(0, bar->value());
    if (centred) {
        bar->setValue(content.center().y() - viewport()->height() / 2);
    } else if (content.top() < bar->value() + PresetTilePainter::headerHeight(font())) {
        bar->setValue(content.top() - PresetTilePainter::headerHeight(font()));
    } else if (content.bottom() > bar->value() + viewport()->height()) {
        bar->setValue(content.bottom() - viewport()->height() + PresetGridLayout::padding);
    }
}

}  // namespace sorvela
