/*
 * Shows the sources the library offers as a two-level list: section rows for removable cards,
 * other volumes and recent folders, each holding rows tagged with a URL and a row kind. The list
 * is rebuilt from scratch on every volume, recent-folder, eject or source change. The highlighted
 * row is then set from the model, not kept from the user's click. Clicks go through a queued
 * choose, which tells the library to open a folder or select a volume and then reselects from the
 * model. The updating_ flag stops the tree's own current-row changes during a rebuild or
 * reselection from choosing a source.
 */
#include "views/shell/SourceSidebar.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "utilities/AppInfo.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/Symbols.h"
#include "views/shell/Environment.h"
#include "views/shell/VolumeRow.h"

namespace sorvela {

namespace {

// Menu texts read "&" as a mnemonic marker; a volume named "A&B" must show as such.
QString menuText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Builds the eject command's title, with the volume's name in quotes, for a card row's context
// menu.
QString ejectTitle(const QString& name) {
    return Texts::format(Texts::localized("Eject “%@”"), {name});
}

}  // namespace

SourceSidebar::SourceSidebar(Environment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment), list_(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Sections sit at the top level without expand arrows or a frame, and the list never takes
    // keyboard focus.
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(8);
    list_->setFrameShape(QFrame::NoFrame);
    // A long folder name gives way in its middle, as names do everywhere in the app.
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setBackgroundRole(QPalette::Window);
    // Right-clicks reach the menu through customContextMenuRequested, not through mouse presses;
    // the viewport filter swallows presses of any button other than the left.
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);
    layout->addWidget(makeFooter());

    // A click and a change of current row both lead to chooseLater. Changes made while updating_
    // is set come from this class and are ignored.
    connect(list_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { chooseLater(item); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!updating_) {
            chooseLater(item);
        }
    });
    connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = list_->itemAt(at);
        if (item == nullptr) {
            return;
        }
        // The menu lives on the stack and owns the actions contextActions makes, so they are
        // deleted when exec returns. Section rows and plain volumes yield no actions, so no menu
        // opens.
        QMenu menu;
        const QList<QAction*> actions = contextActions(item, &menu);
        if (actions.isEmpty()) {
            return;
        }
        menu.addActions(actions);
        menu.exec(list_->viewport()->mapToGlobal(at));
    });

    LibraryViewModel& library = environment.library;
    // Each of these changes which rows exist or how a card's row looks, so the list is rebuilt.
    for (auto signal : {&LibraryViewModel::volumesChanged, &LibraryViewModel::recentFoldersChanged,
                        &LibraryViewModel::ejectingVolumeIDChanged}) {
        connect(&library, signal, this, &SourceSidebar::rebuild);
    }
    // A recent folder that vanished drops out when the list is next drawn.
    connect(&library, &LibraryViewModel::sourceURLChanged, this, &SourceSidebar::rebuild);
    // A newly selected volume only moves the highlight, so no rebuild is needed.
    connect(&library, &LibraryViewModel::selectedVolumeIDChanged, this,
            &SourceSidebar::updateSelection);
    // Fills the list at once, before the first model signal.
    rebuild();
}

bool SourceSidebar::eventFilter(QObject* watched, QEvent* event) {
    // Only the left button chooses a source. The tree would make any pressed row current,
    // so a right-click meant for a row's menu would open that row (dropping the marks of
    // the photos on show) and rebuild the list under the menu.
    const bool press = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonDblClick;
    // Returning true swallows the event before the tree sees it; other events and other objects go
    // to the base filter.
    if (watched == list_->viewport() && press &&
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Searches the rows inside each section for the first with this URL. Section rows themselves are
// never returned, and nullptr means no row has the URL.
QTreeWidgetItem* SourceSidebar::row(const QString& url) const {
    for (int s = 0; s < list_->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = list_->topLevelItem(s);
        for (int r = 0; r < section->childCount(); ++r) {
            if (section->child(r)->data(0, urlRole).toString() == url) {
                return section->child(r);
            }
        }
    }
    return nullptr;
}

QStringList SourceSidebar::sectionTitles() const {
    QStringList titles;
    for (int s = 0; s < list_->topLevelItemCount(); ++s) {
        titles << list_->topLevelItem(s)->text(0);
    }
    return titles;
}

// Gives the URL of the highlighted row, or an empty string when none is selected.
QString SourceSidebar::selectedURL() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, urlRole).toString();
}

QList<QAction*> SourceSidebar::contextActions(QTreeWidgetItem* item, QObject* owner) {
    LibraryViewModel& library = environment_.library;
    // The kind and URL are read back from the roles set in rebuild and addVolumeRow.
    const auto kind = static_cast<RowKind>(item->data(0, kindRole).toInt());
    const QString url = item->data(0, urlRole).toString();
    QList<QAction*> actions;
    if (kind == RowKind::card) {
        // A card is looked up again in the library's volume list; if it has gone since the list
        // was drawn, the menu offers nothing. The lambda copies the volume, so eject gets the
        // volume as it was when the menu opened.
        const auto volume = std::find_if(library.volumes().begin(), library.volumes().end(),
                                         [&](const VolumeInfo& v) { return v.url == url; });
        if (volume == library.volumes().end()) {
            return actions;
        }
        auto* eject = new QAction(menuText(ejectTitle(volume->name)), owner);
        connect(eject, &QAction::triggered, &library,
                [&library, volume = *volume] { library.eject(volume); });
        actions << eject;
    } else if (kind == RowKind::recentFolder) {
        auto* show = new QAction(Texts::localized("Show in File Manager"), owner);
        connect(show, &QAction::triggered, this,
                [this, url] { environment_.showInFileManager({url}, this); });
        auto* remove = new QAction(Texts::localized("Remove from Recents"), owner);
        connect(remove, &QAction::triggered, &library,
                [&library, url] { library.removeRecentFolder(url); });
        actions << show << remove;
    }
    return actions;
}

void SourceSidebar::rebuild() {
    LibraryViewModel& library = environment_.library;
    // Set before the list is cleared, so the tree's current-row changes while rows are removed and
    // added choose nothing.
    updating_ = true;
    list_->clear();
    const QStringList recents = library.availableRecentFolders();
    QList<VolumeInfo> cards;
    QList<VolumeInfo> others;
    // Removable volumes go under Cards and every other volume under Volumes, each keeping the
    // library's order.
    for (const VolumeInfo& volume : library.volumes()) {
        (volume.isRemovable ? cards : others).append(volume);
    }
    // Cards and Recent Folders appear only when they have rows. The Volumes section is always
    // added, even when empty.
    if (!cards.isEmpty()) {
        QTreeWidgetItem* section = addSection(Texts::localized("Cards"));
        for (const VolumeInfo& volume : cards) {
            addVolumeRow(section, volume);
        }
    }
    QTreeWidgetItem* volumes = addSection(Texts::localized("Volumes"));
    for (const VolumeInfo& volume : others) {
        addVolumeRow(volumes, volume);
    }
    if (!recents.isEmpty()) {
        QTreeWidgetItem* section = addSection(Texts::localized("Recent Folders"));
        for (const QString& folder : recents) {
            auto* item = new QTreeWidgetItem(section);
            // A folder without a last component, such as "/", shows its whole path. The tooltip
            // gives the full path in native separators, as plain text that doesn't wrap.
            QString name = QFileInfo(folder).fileName();
            item->setText(0, name.isEmpty() ? folder : name);
            item->setIcon(0, Symbols::icon("folder"));
            item->setToolTip(0, Qt::convertFromPlainText(QDir::toNativeSeparators(folder),
                                                         Qt::WhiteSpaceNoWrap));
            item->setData(0, urlRole, folder);
            item->setData(0, kindRole, static_cast<int>(RowKind::recentFolder));
        }
    }
    // Every section is opened so all its rows show.
    list_->expandAll();
    updating_ = false;
    // The fresh rows carry no highlight until updateSelection sets it from the model.
    updateSelection();
}

void SourceSidebar::updateSelection() {
    const LibraryViewModel& library = environment_.library;
    const auto& source = library.sourceURL();
    std::optional<QString> selected;
    // A source among the available recent folders highlights its own row. Any other source, such
    // as a folder on a card, highlights the selected volume's row instead. If neither matches a
    // row, nothing is highlighted.
    if (source && library.availableRecentFolders().contains(*source)) {
        selected = source;
    } else {
        selected = library.selectedVolumeID();
    }
    // Guarded so that setting the current row here does not loop back into choose.
    updating_ = true;
    QTreeWidgetItem* item = selected ? row(*selected) : nullptr;
    list_->clearSelection();
    list_->setCurrentItem(item);
    if (item != nullptr) {
        item->setSelected(true);
    }
    updating_ = false;
}

void SourceSidebar::chooseLater(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;  // clicking into empty space never clears the source
    }
    // Choosing a recent folder moves it to the top and rebuilds the list; done inside the
    // mouse press, the press would go on to select whichever row slid under the pointer.
    const QString url = item->data(0, urlRole).toString();
    // The URL is captured, not the item, because rebuild may delete every item before the queued
    // call runs.
    QMetaObject::invokeMethod(this, [this, url] { choose(url); }, Qt::QueuedConnection);
}

void SourceSidebar::choose(const QString& url) {
    LibraryViewModel& library = environment_.library;
    if (url.isEmpty()) {  // a section title
        updateSelection();
        return;
    }
    // A URL among the available recent folders opens that folder; any other URL is taken as a
    // volume's.
    if (library.availableRecentFolders().contains(url)) {
        library.openRecentFolder(url);
    } else {
        library.selectVolume(url);
    }
    // Reselects from the model, so the highlight follows what the library made of the choice.
    updateSelection();
}

QTreeWidgetItem* SourceSidebar::addSection(const QString& title) {
    auto* section = new QTreeWidgetItem(list_);
    section->setText(0, title);
    // The row is enabled but not selectable, so a section row is never the selection.
    section->setFlags(Qt::ItemIsEnabled);
    section->setData(0, kindRole, static_cast<int>(RowKind::section));
    QFont font = list_->font();
    font.setBold(true);
    // Section titles are bold, at 85% of the list's font size, in the placeholder colour.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    section->setFont(0, font);
    section->setForeground(0, palette().brush(QPalette::PlaceholderText));
    return section;
}

void SourceSidebar::addVolumeRow(QTreeWidgetItem* section, const VolumeInfo& volume) {
    LibraryViewModel& library = environment_.library;
    auto* item = new QTreeWidgetItem(section);
    item->setData(0, urlRole, volume.url);
    // The row kind tells cards from other volumes for the context menu.
    item->setData(0, kindRole,
                  static_cast<int>(volume.isRemovable ? RowKind::card : RowKind::volume));
    // The row's own widget draws the name; the item keeps it for accessibility and look-ups.
    item->setData(0, Qt::AccessibleTextRole, volume.name);
    // The row widget is made with the eject-in-progress state; when that state changes, rebuild
    // makes the rows again.
    auto* widget = new VolumeRow(volume, library.ejectingVolumeID() == volume.url);
    connect(widget, &VolumeRow::ejectRequested, &library,
            [&library, volume] { library.eject(volume); });
    // The item takes its height from the widget, since the item itself holds no display text.
    item->setSizeHint(0, widget->sizeHint());
    list_->setItemWidget(item, 0, widget);
}

QWidget* SourceSidebar::makeFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    QFont caption = footer->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    footer->setFont(caption);
    footer->setForegroundRole(QPalette::PlaceholderText);

    // The version line is a flat, borderless button that opens the About window. It and the
    // support button take no focus.
    version_ = new QPushButton(
        Texts::format(Texts::localized("Version %@"), {AppInfo::version()}), footer);
    version_->setFlat(true);
    version_->setAutoDefault(false);
    version_->setFocusPolicy(Qt::NoFocus);
    version_->setToolTip(Texts::localized("About Sorvela"));
    version_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    connect(version_, &QPushButton::clicked, this, [this] { environment_.showAbout(); });
    row->addWidget(version_);
    row->addStretch();

    support_ = new QToolButton(footer);
    support_->setAutoRaise(true);
    support_->setFocusPolicy(Qt::NoFocus);
    support_->setText(Texts::localized("Buy Me a Coffee"));
    support_->setAccessibleName(Texts::localized("Buy Me a Coffee"));
    support_->setIcon(Symbols::icon("cup.and.saucer"));
    support_->setToolTip(Texts::localized("Support Sorvela"));
    // The support button opens the support window through the environment.
    connect(support_, &QToolButton::clicked, this,
            [this] { environment_.openWindow(WindowID::support); });
    row->addWidget(support_);
    return footer;
}

}  // namespace sorvela
