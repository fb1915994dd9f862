#include "views/inspectors/MetadataInspector.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "services/MetadataService.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/RatingStarsView.h"
#include "views/sheets/MenuText.h"

namespace sorvela {

namespace {

constexpr int starsRole = Qt::UserRole + 1;  // int: a rating drawn as stars
constexpr qreal starSize = 11;

// Draws a row's rating as stars where it has one; every other cell as usual.
class StarsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant stars = index.data(starsRole);
        if (!stars.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cell's background and selection as usual, the stars in place of a text.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.text.clear();
        const QWidget* view = option.widget;
        (view ? view->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);
        const Rating rating = Rating::fromRawValue(stars.toInt()).value_or(Rating());
        const qreal top = option.rect.top() + (option.rect.height() - starSize) / 2;
        RatingStarsView::paint(*painter, QPointF(option.rect.left() + 4, top), rating, starSize);
    }

    // A row as tall as its label and its value need to wrap within their columns.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto* tree = qobject_cast<const QTreeView*>(parent());
        const QString text = index.data().toString();
        if (tree == nullptr || text.isEmpty() || !index.parent().isValid()) {
            return size;  // section titles span the row on one line
        }
        const int width = textWidth(*tree, index.column());
        if (width <= 0) {
            return size;
        }
        const QFontMetrics metrics(option.font);
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        // One line is what the standard hint already holds; add only the lines beyond it.
        size.setHeight(size.height() + std::max(0, wrapped.height() - metrics.height()));
        return size;
    }

    // The width a row's text gets in a column: labels sit indented under their section,
    // and the style keeps a margin either side of every text.
    static int textWidth(const QTreeView& tree, int column) {
        const int margin = tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1;
        const int indent = column == 0 ? tree.indentation() : 0;
        return tree.columnWidth(column) - indent - 2 * margin;
    }
};

QList<QStandardItem*> rowItems(const QString& label, const QString& value) {
    auto* labelItem = new QStandardItem(label);
    auto* valueItem = new QStandardItem(value);
    labelItem->setEditable(false);
    valueItem->setEditable(false);
    labelItem->setForeground(QGuiApplication::palette().color(QPalette::PlaceholderText));
    labelItem->setToolTip(plainToolTip(label));
    return {labelItem, valueItem};
}

QStandardItem* sectionItem(const QString& title) {
    auto* item = new QStandardItem(title);
    item->setEditable(false);
    item->setSelectable(false);
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    return item;
}

}  // namespace

MetadataInspector::MetadataInspector(QWidget* parent)
    : QWidget(parent), model_(new QStandardItemModel(this)), tree_(new QTreeView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setItemsExpandable(false);
    tree_->setWordWrap(true);
    // A value with no place to wrap, such as a long file name, gives way in its middle, so
    // the name's extension stays in view.
    tree_->setTextElideMode(Qt::ElideMiddle);
    tree_->setUniformRowHeights(false);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The loupe keeps the keyboard; values are copied from the context menu.
    tree_->setFocusPolicy(Qt::NoFocus);
    tree_->setItemDelegate(new StarsDelegate(tree_));
    tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(Texts::localized("Copy"), tree_);
    connect(copy, &QAction::triggered, this, &MetadataInspector::copySelection);
    tree_->addAction(copy);
    tree_->header()->setStretchLastSection(true);
    tree_->viewport()->installEventFilter(this);
    model_->setColumnCount(2);
}

MetadataInspector::MetadataInspector(LibraryViewModel& library, QWidget* parent)
    : MetadataInspector(parent) {
    library_ = &library;
    for (auto signal : {&LibraryViewModel::focusedItemChanged, &LibraryViewModel::checkedIDsChanged,
                        &LibraryViewModel::ratingsChanged, &LibraryViewModel::itemsChanged}) {
        connect(&library, signal, this, &MetadataInspector::followLibrary);
    }
    followLibrary();
}

void MetadataInspector::followLibrary() {
    // The file is read only while the tab is on screen; it catches up when shown.
    if (!isVisible()) {
        isStale_ = true;
        return;
    }
    isStale_ = false;
    const std::optional<PhotoItem> item = library_->focusedItem();
    if (!item) {
        setPhoto(std::nullopt);
        return;
    }
    setPhoto(MetadataRows::Photo{*item, library_->checkedIDs().contains(item->url),
                                 library_->rating(item->url),
                                 library_->ratingStorage(item->url).sidecarURL()});
}

void MetadataInspector::setPhoto(const std::optional<MetadataRows::Photo>& photo) {
    const QString url = photo ? photo->item.url : QString();
    const bool samePhoto = photo_ && photo && photo_->item.url == url;
    photo_ = photo;
    if (samePhoto) {
        rebuild();  // only the mark, the rating or where it is saved changed
        return;
    }
    if (!photo) {
        load_.cancel();
        loadsPending_ = 0;
        exif_.reset();
        sections_.clear();
        rebuild();
        return;
    }
    load_.restart(url);
    loadsPending_ = 0;
    exif_ = MetadataService::shared().cachedExif(url);
    sections_.clear();
    rebuild();
    const std::optional<MediaKind> kind = MediaKinds::ofPath(url);
    if (!kind || *kind == MediaKind::video) {
        return;
    }
    if (!exif_) {
        ++loadsPending_;
        load_.deliver(MetadataService::shared().exif(url, load_.token()),
                      [this](std::optional<ExifInfo> exif) {
                          --loadsPending_;
                          exif_ = std::move(exif);
                          rebuild();
                      });
    }
    ++loadsPending_;
    load_.deliver(MetadataService::detailedMetadata(url, load_.token()),
                  [this](QList<MetadataSection> sections) {
                      --loadsPending_;
                      sections_ = MetadataRows::shortened(sections);
                      rebuild();
                  });
}

void MetadataInspector::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (library_ && isStale_) {
        followLibrary();
    }
}

void MetadataInspector::hideEvent(QHideEvent* event) {
    // A read still under way stops with the tab, and starts over when it is shown again.
    if (library_ && loadsPending_ > 0) {
        load_.cancel();
        loadsPending_ = 0;
        photo_.reset();
        isStale_ = true;
    }
    QWidget::hideEvent(event);
}

void MetadataInspector::rebuild() {
    const int scroll = tree_->verticalScrollBar() ? tree_->verticalScrollBar()->value() : 0;
    model_->removeRows(0, model_->rowCount());
    if (!photo_) {
        return;
    }
    auto addSection = [this](const QString& title) {
        QStandardItem* section = sectionItem(title);
        model_->appendRow({section, new QStandardItem()});
        tree_->setFirstColumnSpanned(section->row(), QModelIndex(), true);
        return section;
    };
    QStringList labels;
    QStringList detailedLabels;
    QStandardItem* photo = addSection(Texts::localized("Photo"));
    for (const MetadataRows::Row& row : MetadataRows::photoRows(*photo_, exif_)) {
        labels << row.label;
        QList<QStandardItem*> items = rowItems(row.label, row.value);
        items[1]->setToolTip(row.help.isEmpty()
                                 ? QString()
                                 : QStringLiteral("<qt>") + row.help.toHtmlEscaped() +
                                       QStringLiteral("</qt>"));
        if (row.isSecondary) {
            items[1]->setForeground(QGuiApplication::palette().color(QPalette::PlaceholderText));
        }
        if (row.stars) {
            items[1]->setData(int(row.stars->rawValue()), starsRole);
            items[1]->setData(RatingStarsView::accessibleText(*row.stars), Qt::AccessibleTextRole);
        }
        photo->appendRow(items);
    }
    if (exif_) {
        QStandardItem* capture = addSection(Texts::localized("Capture"));
        for (const MetadataRows::Row& row : MetadataRows::captureRows(*exif_)) {
            labels << row.label;
            capture->appendRow(rowItems(row.label, row.value));
        }
    }
    for (const MetadataSection& section : sections_) {
        QStandardItem* item = addSection(section.title);
        for (const MetadataSection::Row& row : section.rows) {
            detailedLabels << row.label;
            item->appendRow(rowItems(row.label, row.value));
        }
    }
    tree_->expandAll();
    fitLabelColumn(labels, detailedLabels);
    tree_->verticalScrollBar()->setValue(scroll);
}

void MetadataInspector::fitLabelColumn(const QStringList& wholeLabels,
                                       const QStringList& wrappingLabels) {
    const QFontMetrics metrics(tree_->font());
    int widest = 0;
    for (const QString& label : wholeLabels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // A long label may wrap between its words, but a word that does not fit is cut.
    for (const QString& label : wrappingLabels) {
        for (const QString& word : label.split(u' ', Qt::SkipEmptyParts)) {
            widest = std::max(widest, metrics.horizontalAdvance(word));
        }
    }
    // The row's indentation under its section, and the item's margins on both sides.
    constexpr int margins = 16;
    labelColumnWidth_ = widest + tree_->indentation() + margins;
    applyLabelColumnWidth();
}

void MetadataInspector::applyLabelColumnWidth() {
    if (labelColumnWidth_ == 0) {
        return;
    }
    // A hidden tree's width means nothing yet; it is fitted again when it is laid out.
    const int half = tree_->viewport()->isVisible() ? tree_->viewport()->width() / 2 : 0;
    tree_->setColumnWidth(0, half > 0 ? std::min(labelColumnWidth_, half) : labelColumnWidth_);
    relayoutRowsSoon();
}

void MetadataInspector::relayoutRowsSoon() {
    if (relayoutPending_) {
        return;
    }
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        tree_->doItemsLayout();
    });
}

bool MetadataInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        applyLabelColumnWidth();
    }
    return QWidget::eventFilter(watched, event);
}

void MetadataInspector::copySelection() {
    QStringList values;
    for (const QModelIndex& index : tree_->selectionModel()->selectedRows(1)) {
        values << index.data().toString();
    }
    if (!values.isEmpty()) {
        QGuiApplication::clipboard()->setText(values.join(u'\n'));
    }
}

}  // namespace sorvela
