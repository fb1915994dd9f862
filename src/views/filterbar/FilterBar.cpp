/*
 * Builds the filter strip's controls once and then keeps them in step with the library in both
 * directions. Each control's signal calls a library setter, and each library change signal calls
 * one of the update methods, which read the library back and restyle the controls. The rating and
 * sort menus are built in the constructor's initializer list. Their entries carry a code or a
 * property so that the update methods can find the entry matching the library's current value.
 * File-type chips are created or deleted as the library's extension counts change, and are reused
 * by position.
 */
#include "views/filterbar/FilterBar.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "platform/Texts.h"
#include "views/common/SidewaysScrollArea.h"
#include "views/common/Symbols.h"
#include "views/filterbar/FilterChip.h"

namespace sorvela {

namespace {

using RatingFilter = LibraryViewModel::RatingFilter;
using SortOrder = LibraryViewModel::SortOrder;

// A rating menu entry's value as a number: -1 for any rating, 0 for unrated, else the
// minimum number of stars.
int filterCode(const std::optional<RatingFilter>& filter) {
    // No filter maps to -1, so "Any Rating" gets a code of its own; the codes are only compared
    // with each other in updateRating.
    if (!filter) {
        return -1;
    }
    // For example, a filter of at least 3 stars gives 3, and the unrated filter gives 0.
    return filter->kind() == RatingFilter::Kind::unrated ? 0 : int(filter->minimum().rawValue());
}

// A plain 16-pixel vertical rule in the palette's Mid colour, placed between the rating chip and
// the file-type chips.
QFrame* verticalSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(16);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

// The rating and sort menus are made in the initializer list by member functions that connect
// their actions to library_, which the header declares, and so initialises, before them.
FilterBar::FilterBar(LibraryViewModel& library, QWidget* parent)
    : QWidget(parent),
      library_(library),
      marked_(new FilterChip(FilterChip::Look::accent, this)),
      rating_(new FilterChip(FilterChip::Look::accent, this)),
      ratingMenu_(makeRatingMenu()),
      fileTypeArea_(new SidewaysScrollArea(this)),
      showAll_(new QPushButton(Texts::localized("Show All"), this)),
      sort_(new QToolButton(this)),
      sortMenu_(makeSortMenu()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);

    auto* icon = new QLabel(this);
    icon->setPixmap(Symbols::icon("line.3.horizontal.decrease",
                                  palette().color(QPalette::PlaceholderText))
                        .pixmap(16, 16));
    icon->setToolTip(Texts::localized("Filter by mark, rating or file type"));
    row->addWidget(icon);

    marked_->setSymbol("checkmark.circle.fill");
    marked_->setTitle(Texts::localized("Marked"));
    // Each click flips the library's flag; the chip itself is restyled only when
    // showsOnlyCheckedChanged comes back into updateMarked.
    connect(marked_, &FilterChip::clicked, this,
            [this] { library_.setShowsOnlyChecked(!library_.showsOnlyChecked()); });
    row->addWidget(marked_);

    rating_->setSymbol("star.fill");
    rating_->setToolTip(Texts::localized("Filter by star rating"));
    connect(rating_, &FilterChip::clicked, this, [this] {
        // popup takes screen coordinates, so the chip's bottom-left corner is mapped to global,
        // opening the menu just under the chip.
        ratingMenu_->popup(rating_->mapToGlobal(QPoint(0, rating_->height())));
    });
    row->addWidget(rating_);
    row->addWidget(verticalSeparator(this));

    // The file-type chips sit in a row inside a sideways scroll area, so any number of types fits
    // into the width left over. The trailing stretch keeps the chips packed at the left.
    auto* chips = new QWidget(fileTypeArea_);
    fileTypeRow_ = new QHBoxLayout(chips);
    fileTypeRow_->setContentsMargins(0, 0, 0, 0);
    fileTypeRow_->setSpacing(6);
    fileTypeRow_->addStretch();
    fileTypeArea_->setWidget(chips);
    fileTypeArea_->setWidgetResizable(true);
    fileTypeArea_->setFrameShape(QFrame::NoFrame);
    fileTypeArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fileTypeArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fileTypeArea_->setFocusPolicy(Qt::NoFocus);
    fileTypeArea_->setBackgroundRole(QPalette::Window);
    chips->setBackgroundRole(QPalette::Window);
    fileTypeArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Pinned to a chip's height so that the scroll area never makes the bar taller than its chips.
    fileTypeArea_->setFixedHeight(marked_->sizeHint().height());
    // Stretch factor 1: the file-type area takes all the spare width of the row, pushing "Show
    // All" and the sort button to the right edge.
    row->addWidget(fileTypeArea_, 1);

    showAll_->setFlat(true);
    showAll_->setFocusPolicy(Qt::NoFocus);
    showAll_->setCursor(Qt::PointingHandCursor);
    showAll_->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); }"));
    // An empty hidden set makes every type visible again; updateFileTypes then hides this button.
    connect(showAll_, &QPushButton::clicked, this, [this] { library_.setHiddenExtensions({}); });
    row->addWidget(showAll_);

    sort_->setAutoRaise(true);
    sort_->setFocusPolicy(Qt::NoFocus);
    sort_->setPopupMode(QToolButton::InstantPopup);
    sort_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sort_->setMenu(sortMenu_);
    row->addWidget(sort_);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // updateMarked and updateSort each show two library fields, so each listens to two signals;
    // the file-type chips depend on the counts, the items and the hidden set.
    connect(&library, &LibraryViewModel::showsOnlyCheckedChanged, this, &FilterBar::updateMarked);
    connect(&library, &LibraryViewModel::checkedIDsChanged, this, &FilterBar::updateMarked);
    connect(&library, &LibraryViewModel::ratingFilterChanged, this, &FilterBar::updateRating);
    connect(&library, &LibraryViewModel::extensionCountsChanged, this, &FilterBar::updateFileTypes);
    connect(&library, &LibraryViewModel::itemsChanged, this, &FilterBar::updateFileTypes);
    connect(&library, &LibraryViewModel::hiddenExtensionsChanged, this, &FilterBar::updateFileTypes);
    connect(&library, &LibraryViewModel::sortOrderChanged, this, &FilterBar::updateSort);
    connect(&library, &LibraryViewModel::sortsAscendingChanged, this, &FilterBar::updateSort);
    // Runs every update once, so the controls start out showing the library's current state rather
    // than their defaults.
    updateMarked();
    updateRating();
    updateFileTypes();
    updateSort();
}

// For example, a minimum of 3 gives three copies of the star character U+2605 followed by "+". At
// Rating::maximum the "+" is left off, since no higher rating exists.
QString FilterBar::label(const RatingFilter& filter) {
    if (filter.kind() == RatingFilter::Kind::unrated) {
        return Texts::localized("Unrated");
    }
    const qint64 stars = filter.minimum().rawValue();
    const QString text(stars, QChar(0x2605));
    return stars == Rating::maximum ? text : text + QLatin1Char('+');
}

QList<FilterChip*> FilterBar::fileTypeChips() const { return fileTypeChips_; }

// Linear search by title. Titles are set to extensions in updateFileTypes, so this returns null
// for an extension that has no chip.
FilterChip* FilterBar::fileTypeChip(const QString& ext) const {
    for (FilterChip* chip : fileTypeChips_) {
        if (chip->title() == ext) {
            return chip;
        }
    }
    return nullptr;
}

// Fills the whole bar with the Window colour and draws a one-pixel Mid line along its bottom edge.
void FilterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void FilterBar::updateMarked() {
    const bool on = library_.showsOnlyChecked();
    marked_->setOn(on);
    // The count shows the number of marked photos, whether or not the marked-only filter is on.
    marked_->setCount(library_.checkedIDs().size());
    // While on it stays clickable even with nothing marked, so it can be switched off.
    marked_->setEnabled(on || !library_.checkedIDs().isEmpty());
    marked_->setToolTip(on ? Texts::localized("Show all files")
                           : Texts::localized("Show only marked files"));
}

// The chip counts as on whenever any rating filter is set. In the menu, the entry whose stored
// code equals the filter's code is checked. For example, a filter of at least 4 stars gives code
// 4, and no filter gives -1, which checks "Any Rating".
void FilterBar::updateRating() {
    const auto& filter = library_.ratingFilter();
    rating_->setOn(filter.has_value());
    rating_->setTitle(filter ? label(*filter) : Texts::localized("Rating"));
    for (QAction* action : ratingMenu_->actions()) {
        // Separators carry no code, and their empty data would read as 0, the unrated code.
        if (action->isSeparator()) {
            continue;
        }
        action->setChecked(action->data().toInt() == filterCode(filter));
    }
}

// Chips are reused by position: surplus chips at the end are deleted, missing ones are appended,
// and then every chip is retitled from the count at its index. For example, 3 chips and 5 counts
// give two new chips, and then all five are set. A chip's click handler reads its title at click
// time, so a reused chip toggles whatever extension it now shows.
void FilterBar::updateFileTypes() {
    const QList<LibraryViewModel::ExtensionCount> counts = library_.extensionCounts();
    const QSet<QString>& hidden = library_.hiddenExtensions();
    while (fileTypeChips_.size() > counts.size()) {
        delete fileTypeChips_.takeLast();
    }
    while (fileTypeChips_.size() < counts.size()) {
        auto* chip = new FilterChip(FilterChip::Look::fileType, fileTypeRow_->parentWidget());
        connect(chip, &FilterChip::clicked, this, [this, chip] {
            library_.toggleExtension(chip->title());
            keepInView(chip);
        });
        // Inserting at the current chip count places the new chip after the existing ones but
        // before the trailing stretch.
        fileTypeRow_->insertWidget(fileTypeChips_.size(), chip);
        fileTypeChips_ << chip;
    }
    for (qsizetype i = 0; i < counts.size(); ++i) {
        FilterChip* chip = fileTypeChips_[i];
        const QString& ext = counts[i].ext;
        const bool on = !hidden.contains(ext);
        chip->setTitle(ext);
        chip->setCount(counts[i].count);
        chip->setOn(on);
        // The tooltip names what a click would do: hide a type that is shown, or show one that is
        // hidden.
        chip->setToolTip(Texts::format(on ? Texts::localized("Hide .%@ files")
                                          : Texts::localized("Show .%@ files"),
                                       {ext}));
    }
    // "Show All" is only offered while at least one type is hidden.
    showAll_->setVisible(!hidden.isEmpty());
}

void FilterBar::keepInView(FilterChip* chip) {
    // "Show All" comes or goes with the click and narrows or widens the strip once the bar
    // is laid out again, which may push the chip out of view at the strip's end; it must
    // stay where the user can click it back.
    QTimer::singleShot(0, chip, [this, chip] { fileTypeArea_->ensureWidgetVisible(chip, 0, 0); });
}

// The menu's entries are told apart by property: order entries carry "sortOrder", and direction
// entries carry "ascending". The direction entries are retitled on every call, because their
// wording comes from directionTitle for the current order.
void FilterBar::updateSort() {
    const SortOrder order = library_.sortOrder();
    const bool ascending = library_.sortsAscending();
    sort_->setText(LibraryViewModel::title(order));
    sort_->setIcon(Symbols::icon(ascending ? "arrow.up" : "arrow.down"));
    sort_->setToolTip(Texts::format(Texts::localized("Sort by %@, %@"),
                                    {LibraryViewModel::title(order).toLower(),
                                     LibraryViewModel::directionTitle(order, ascending).toLower()}));
    for (QAction* action : sortMenu_->actions()) {
        // Skips the section headers, which are not checkable and carry neither property.
        if (action->isSeparator() || !action->isCheckable()) {
            continue;
        }
        if (action->property("sortOrder").isValid()) {
            // Reads back the int that makeSortMenu stored for this entry.
            const auto entry = static_cast<SortOrder>(action->property("sortOrder").toInt());
            action->setChecked(entry == order);
        } else {
            const bool entryAscending = action->property("ascending").toBool();
            action->setText(LibraryViewModel::directionTitle(order, entryAscending));
            action->setChecked(entryAscending == ascending);
        }
    }
}

// Entries run in this order: "Any Rating", then Rating::maximum stars down to 1 star, then
// "Unrated". One action group makes them exclusive. Each action stores its value's filterCode for
// updateRating and hands its captured value to the library when triggered.
QMenu* FilterBar::makeRatingMenu() {
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(menu);
    // The lambda copies value into each action's handler, so every entry sets its own filter.
    const auto add = [&](const QString& title, std::optional<RatingFilter> value) {
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setData(filterCode(value));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { library_.setRatingFilter(value); });
    };
    add(Texts::localized("Any Rating"), std::nullopt);
    menu->addSeparator();
    // The loop only asks fromRawValue for values from Rating::maximum down to 1.
    for (int stars = Rating::maximum; stars >= 1; --stars) {
        const RatingFilter filter = RatingFilter::atLeast(*Rating::fromRawValue(stars));
        add(label(filter), filter);
    }
    menu->addSeparator();
    add(Texts::localized("Unrated"), RatingFilter::unrated());
    return menu;
}

// Builds two sections, each with its own exclusive group. Order entries get their titles here.
// Direction entries are left blank, because updateSort titles them, and the constructor runs it
// only after both menus exist.
QMenu* FilterBar::makeSortMenu() {
    auto* menu = new QMenu(this);
    menu->addSection(Texts::localized("Sort By"));
    auto* orders = new QActionGroup(menu);
    for (SortOrder order : {SortOrder::captureDate, SortOrder::name, SortOrder::fileSize}) {
        QAction* action = menu->addAction(LibraryViewModel::title(order));
        action->setCheckable(true);
        action->setProperty("sortOrder", static_cast<int>(order));
        orders->addAction(action);
        connect(action, &QAction::triggered, this, [this, order] { library_.setSortOrder(order); });
    }
    menu->addSection(Texts::localized("Order"));
    auto* directions = new QActionGroup(menu);
    // true comes first, so the ascending entry is listed above the descending one.
    for (bool ascending : {true, false}) {
        QAction* action = menu->addAction(QString());
        action->setCheckable(true);
        action->setProperty("ascending", ascending);
        directions->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, ascending] { library_.setSortsAscending(ascending); });
    }
    return menu;
}

}  // namespace sorvela
