/*
 * Switches the browsing area between a photo grid and a single-image loupe, following the
 * library's view mode, and turns key presses into library commands. An application-wide event
 * filter catches presses aimed at any view inside the content and passes them to handleKey, which
 * checks modifiers and arrows first and then handleCommandKey. Library and search-focus signals
 * bring the keyboard focus back to the content, often deferred by a zero-time timer. When a
 * toolbar is given, its items are split into always-shown items and grid-only items, and their
 * visibility is recomputed on show, hide and each view-mode change.
 */
#include "views/shell/LibraryContentView.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/MenuContents.h"
#include "views/common/SearchFocus.h"
#include "views/common/Symbols.h"
#include "views/filterbar/FilterBar.h"
#include "views/filterbar/SearchField.h"
#include "views/grid/GridStatusBar.h"
#include "views/grid/PhotoGridView.h"
#include "views/grid/ThumbnailSizeSlider.h"
#include "views/loupe/LoupeView.h"
#include "views/sheets/CopyButton.h"
#include "views/sheets/PhotoContextMenu.h"
#include "views/sheets/ShareMenuItems.h"
#include "views/shell/Environment.h"

namespace sorvela {

namespace {

// Widgets whose key presses are text. Presses reaching them are never commands, and clicks on them
// do not pull the focus to the content.
bool isTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

// Accepts only whole numbers 0 to 5 from the press text. "3" gives 3, while "6", "a" or an empty
// string give nullopt because toInt fails or the value is out of range.
std::optional<int> digit(const QString& characters) {
    bool ok = false;
    const int value = characters.toInt(&ok);
    if (!ok || value < 0 || value > 5) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// loupeWidth_ is measured once here and used by minimumSizeHint for the widget's whole life.
LibraryContentView::LibraryContentView(Environment& environment, QToolBar* toolbar, QWidget* parent)
    : QWidget(parent),
      environment_(environment),
      toolbar_(toolbar),
      stack_(new QStackedLayout(this)),
      loupeWidth_(LoupeView::leastWidthWithInspector()) {
    // StrongFocus lets the content itself hold the focus, which setFocus and keyPressEvent rely
    // on.
    setFocusPolicy(Qt::StrongFocus);
    // The grid is created once and stays in the stack; only the loupe comes and goes.
    grid_ = makeGrid();
    stack_->addWidget(grid_);

    LibraryViewModel& library = environment.library;
    if (toolbar_ != nullptr) {
        // The resulting toolbar order is: view-mode control, spacer, thumbnail slider, search
        // field, Share button. The two grid-only items sit between the spacer and the Share
        // button.
        toolbarItems_ << toolbar_->addWidget(makeViewModeControl());
        shareButton_ = new QToolButton(toolbar_);
        shareButton_->setText(Texts::localized("Share"));
        shareButton_->setIcon(Symbols::icon("square.and.arrow.up"));
        shareButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        shareButton_->setPopupMode(QToolButton::InstantPopup);
        shareButton_->setFocusPolicy(Qt::NoFocus);
        shareButton_->setToolTip(
            Texts::localized("Share the selected photo, or all marked photos if it is marked"));
        auto* menu = new QMenu(shareButton_);
        // The menu is emptied and refilled each time it opens, from the photo focused at that
        // moment. fillShareMenu_ is read then, not now, so a filler set later through
        // setShareMenuFiller is the one used.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            clearMenuContents(*menu);
            const auto focused = environment_.library.focusedItem();
            if (focused && fillShareMenu_) {
                fillShareMenu_(menu, environment_.library.actionTargets(*focused), true);
            }
        });
        shareButton_->setMenu(menu);
        auto* spacer = new QWidget(toolbar_);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        toolbarItems_ << toolbar_->addWidget(spacer);
        // The grid's own controls sit in the window's toolbar while the grid is shown.
        gridToolbarItems_ << toolbar_->addWidget(grid_->thumbnailSizeSlider());
        searchField_ = new SearchField(library, toolbar_);
        gridToolbarItems_ << toolbar_->addWidget(searchField_);
        toolbarItems_ << toolbar_->addWidget(shareButton_);
    }
    // The default filler passes the items and offersExport on to ShareMenuItems along with the
    // three stores. It can be replaced at any time.
    fillShareMenu_ = [this](QMenu* menu, const QList<PhotoItem>& items, bool offersExport) {
        ShareMenuItems::addTo(*menu, items, offersExport, environment_.library,
                              environment_.presets, environment_.edits);
    };

    connect(&library, &LibraryViewModel::viewModeChanged, this, [this] {
        showViewMode();
        // Let the newly shown grid or loupe settle before the focus returns to the content.
        clearFocus();
        // The zero-time timer runs takeKeyFocus only after control returns to the event loop, once
        // the new view is in place.
        QTimer::singleShot(0, this, [this] { takeKeyFocus(); });
    });
    connect(&library, &LibraryViewModel::focusedIDChanged, this, [this] {
        updateToolbar();
        // While this window's search field holds the keys, a focus move, for example from typing a
        // search, must not pull the focus away from it.
        if (!isSearchFocused()) {
            takeKeyFocus();
        }
    });
    connect(&library, &LibraryViewModel::focusedItemChanged, this,
            &LibraryContentView::updateToolbar);
    connect(&library, &LibraryViewModel::showsInspectorChanged, this,
            &LibraryContentView::reclaimKeyFocus);
    connect(&library, &LibraryViewModel::inspectorTabChanged, this,
            &LibraryContentView::reclaimKeyFocus);
    // Only this window's text fields count: a search open in another window leaves these
    // keys alone.
    SearchFocus& searchFocus = SearchFocus::shared();
    // heldChanged is shared by every window. std::exchange stores the new state and returns the
    // old one, so the focus is taken only on a change from held to not held. A search opening or
    // closing in another window leaves false as false and does nothing.
    connect(&searchFocus, &SearchFocus::heldChanged, this, [this] {
        const bool focused = isSearchFocused();
        if (std::exchange(wasSearchFocused_, focused) && !focused) {
            takeKeyFocus();  // the field let go
        }
    });
    connect(&searchFocus, &SearchFocus::keysHandedBack, this, [this](QWidget* window) {
        // Taken from the view inside that has it too: a text field handing the keys back
        // is inside the content itself.
        if (window == this->window() && isVisible()) {
            // setFocus is called directly rather than through takeKeyFocus, which would do nothing
            // while a field inside the content still has the focus.
            setFocus(Qt::OtherFocusReason);
        }
    });

    // Key presses go to the focused widget, which may be any view inside the content.
    qApp->installEventFilter(this);
    showViewMode();
    updateToolbar();
}

// toolbar_ is a QPointer, so it is null here if the toolbar was destroyed first.
LibraryContentView::~LibraryContentView() {
    if (toolbar_ == nullptr) {
        return;  // the window's toolbar went first, with our items
    }
    // Both lists are removed, including grid-only items that may be hidden at the moment.
    for (QAction* item : toolbarItems_ + gridToolbarItems_) {
        toolbar_->removeAction(item);
        delete item;
    }
}

void LibraryContentView::setShareMenuFiller(ShareMenuFiller filler) {
    fillShareMenu_ = std::move(filler);
}

QWidget* LibraryContentView::currentView() const {
    return stack_->currentWidget();
}

// Checks the application's focus widget, so it is true when the content itself or any view inside
// it, such as the grid, has the focus.
bool LibraryContentView::hasKeyFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == this || isAncestorOf(focus));
}

bool LibraryContentView::isSearchFocused() const {
    return SearchFocus::shared().isHeld(window());
}

// The order of checks matters. Ctrl+Plus is tested before the modifier check, which would
// otherwise reject it. Arrows come before the auto-repeat check, so holding an arrow keeps moving.
// Shift+Right passes the modifier check and moves right; Ctrl+S returns false and is left to other
// handlers.
bool LibraryContentView::handleKey(const QKeyEvent& press) {
    LibraryViewModel& library = environment_.library;
    // Nothing typed into a search field is a command.
    if (isSearchFocused() || isTextInput(QApplication::focusWidget())) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = press.modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && press.key() == Qt::Key_Plus &&
        library.viewMode() == LibraryViewModel::ViewMode::loupe) {
        // Ctrl+Plus zooms in only in the loupe; in the grid it reaches the modifier check and
        // returns false.
        library.requestZoom(ZoomRequest::Command::zoomIn);
        return true;
    }
    // Shift alone does not count: Shift-S is S, Shift-arrow is the arrow.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    switch (press.key()) {
        case Qt::Key_Left:
            library.moveFocus(LibraryViewModel::MoveDirection::left);
            return true;
        case Qt::Key_Right:
            library.moveFocus(LibraryViewModel::MoveDirection::right);
            return true;
        case Qt::Key_Up:
            library.moveFocus(LibraryViewModel::MoveDirection::up);
            return true;
        case Qt::Key_Down:
            library.moveFocus(LibraryViewModel::MoveDirection::down);
            return true;
        default:
            break;
    }
    // Holding any other key acts once.
    if (press.isAutoRepeat()) {
        // A repeat is reported as handled, so the inner view does not get it either; only the
        // first press acts.
        return true;
    }
    return handleCommandKey(press);
}

bool LibraryContentView::handleCommandKey(const QKeyEvent& press) {
    LibraryViewModel& library = environment_.library;
    PresetStore& presets = environment_.presets;
    const bool inLoupe = library.viewMode() == LibraryViewModel::ViewMode::loupe;
    const auto toggleFocusedMark = [&library] {
        if (const auto& focused = library.focusedID()) {
            library.toggleChecked(*focused);
        }
    };
    // Space, Escape and Return are matched by key code; the rest are matched by the typed text
    // below.
    switch (press.key()) {
        case Qt::Key_Space:
            library.toggleViewMode();
            return true;
        case Qt::Key_Escape:
            if (inLoupe) {
                library.setViewMode(LibraryViewModel::ViewMode::grid);
                return true;
            }
            // In the grid, Escape is not taken, so it travels on to other handlers.
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            toggleFocusedMark();
            return true;
        default:
            break;
    }
    // The typed text follows the keyboard layout and is lowercased. Shift-S therefore still reads
    // as "s", and "?" matches however the layout produces it.
    const QString characters = press.text().toLower();
    if (characters == QLatin1String("s")) {
        toggleFocusedMark();
        return true;
    }
    if (characters == QLatin1String("?")) {
        environment_.openWindow(WindowID::shortcuts);
        return true;
    }
    if (inLoupe) {
        if (characters == QLatin1String("z")) {
            library.requestZoom(ZoomRequest::Command::toggle);
            return true;
        }
        if (characters == QLatin1String("i")) {
            library.toggleInspector(LibraryViewModel::InspectorTab::info);
            return true;
        }
        if (characters == QLatin1String("e")) {
            library.toggleInspector(LibraryViewModel::InspectorTab::edit);
            return true;
        }
        if (characters == QLatin1String("h")) {
            library.setShowsLoupeOverlays(!library.showsLoupeOverlays());
            return true;
        }
        if (characters == QLatin1String("p")) {
            library.toggleInspector(LibraryViewModel::InspectorTab::presets);
            return true;
        }
        // Without a selected preset, "\\" is not handled here and falls through to the digit
        // check, which rejects it.
        if (characters == QLatin1String("\\") && presets.selectedPreset()) {
            // Shows or hides the look without losing the selection.
            presets.setEnabled(!presets.isEnabled());
            return true;
        }
        if (characters == QLatin1String("[")) {
            // The argument is a step through the preset list: -1 for the previous preset, +1 for
            // the next.
            presets.selectAdjacent(-1);
            return true;
        }
        if (characters == QLatin1String("]")) {
            presets.selectAdjacent(+1);
            return true;
        }
    }
    // Digits act in both grid and loupe. They are taken even when no photo is focused, in which
    // case nothing changes.
    if (const auto stars = digit(characters)) {
        if (const auto& focused = library.focusedID()) {
            // 0 is passed as a raw value like the others, so "0" clears the rating through the
            // same call.
            library.setRating(*Rating::fromRawValue(*stars), *focused);
        }
        return true;
    }
    return false;
}

// Because the filter is installed on the application, it sees every object's events; a hidden
// content ignores them all.
bool LibraryContentView::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible()) {
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // Presses to views inside the content are taken before those views see them; the
        // application shows each press once per receiver on its way up, so act on the first.
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press travels from the focus widget up through its parents, and each step passes
        // through this filter, so only the step at the focus widget is handled. Presses to the
        // content itself are skipped here because keyPressEvent handles them.
        if (widget == nullptr || widget == this || !isAncestorOf(widget) ||
            widget != QApplication::focusWidget()) {
            return false;
        }
        // Returning true stops the press before the inner view sees it.
        return handleKey(*static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A click on a non-text view inside the content, such as a thumbnail, brings the keys back
        // when the focus was elsewhere. The event is still passed on, so the click itself works as
        // usual.
        if (widget != nullptr && (widget == this || isAncestorOf(widget)) && !isTextInput(widget) &&
            !hasKeyFocus()) {
            setFocus(Qt::MouseFocusReason);
        }
    }
    return false;
}

void LibraryContentView::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) {
        event->accept();
        return;
    }
    // An unhandled press goes to the base class, so it can propagate to the parent.
    QWidget::keyPressEvent(event);
}

QSize LibraryContentView::minimumSizeHint() const {
    const QSize least = QWidget::minimumSizeHint();
    // Only the width is raised; the height stays whatever the layout asks for.
    return {std::max(least.width(), loupeWidth_), least.height()};
}

void LibraryContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The toolbar items appear only while this content is visible and are hidden again in
    // hideEvent.
    setToolbarItemsVisible(true);
    takeKeyFocus();
}

void LibraryContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setToolbarItemsVisible(false);
}

void LibraryContentView::showViewMode() {
    const bool loupe = environment_.library.viewMode() == LibraryViewModel::ViewMode::loupe;
    if (loupe) {
        // The loupe is created lazily on entry. It is added to the stack after the grid and then
        // made current.
        if (loupe_ == nullptr) {
            loupe_ = makeLoupe();
            stack_->addWidget(loupe_);
        }
        stack_->setCurrentWidget(loupe_);
    } else {
        stack_->setCurrentWidget(grid_);
        // The loupe starts afresh each time it is entered.
        if (loupe_ != nullptr) {
            stack_->removeWidget(loupe_);
            // deleteLater defers destruction to the event loop. loupe_ is a QPointer and is
            // cleared now, so the next entry builds a new loupe.
            loupe_->deleteLater();
            loupe_ = nullptr;
        }
    }
    // Re-applied because the grid-only items depend on the new mode.
    setToolbarItemsVisible(isVisible());
    updateToolbar();
}

void LibraryContentView::takeKeyFocus() {
    // Does nothing while hidden, or while the content or a view inside it already has the focus,
    // so an inner view that holds the focus keeps it.
    if (isVisible() && !hasKeyFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
}

void LibraryContentView::reclaimKeyFocus() {
    if (isSearchFocused()) {
        return;
    }
    // Deferred so the inspector change is laid out first; skipped entirely while a search field
    // holds the keys.
    QTimer::singleShot(0, this, [this] { takeKeyFocus(); });
}

void LibraryContentView::updateToolbar() {
    const LibraryViewModel& library = environment_.library;
    // The buttons exist only when a toolbar was given. gridButton_ and loupeButton_ are set
    // together, so checking one covers both.
    if (gridButton_ != nullptr) {
        const bool loupe = library.viewMode() == LibraryViewModel::ViewMode::loupe;
        gridButton_->setChecked(!loupe);
        loupeButton_->setChecked(loupe);
        // Disabling the parent, the segmented control, greys out both segments when no photo is
        // focused.
        gridButton_->parentWidget()->setEnabled(library.focusedID().has_value());
    }
    if (shareButton_ != nullptr) {
        shareButton_->setEnabled(library.focusedItem().has_value());
    }
}

void LibraryContentView::setToolbarItemsVisible(bool visible) {
    for (QAction* item : toolbarItems_) {
        item->setVisible(visible);
    }
    const bool inGrid = environment_.library.viewMode() == LibraryViewModel::ViewMode::grid;
    for (QAction* item : gridToolbarItems_) {
        // For example, when the content is visible in the loupe, the Share button shows but the
        // slider and search field stay hidden.
        item->setVisible(visible && inGrid);
    }
}

QWidget* LibraryContentView::makeViewModeControl() {
    auto* control = new QWidget(toolbar_);
    control->setAccessibleName(Texts::localized("View Mode"));
    control->setToolTip(Texts::localized("Toggle Grid / Single Image (Space)"));
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // QButtonGroup is exclusive by default, so at most one segment is checked. updateToolbar sets
    // the check from the view mode.
    auto* group = new QButtonGroup(control);
    const auto addSegment = [&](const char* title, const char* symbol,
                                LibraryViewModel::ViewMode mode) {
        auto* button = new QToolButton(control);
        button->setText(Texts::localized(title));
        button->setIcon(Symbols::icon(symbol));
        button->setCheckable(true);
        // NoFocus keeps a click on a segment from taking the keys away from the content.
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        group->addButton(button);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this,
                [this, mode] { environment_.library.setViewMode(mode); });
        return button;
    };
    gridButton_ = addSegment("Grid", "square.grid.2x2", LibraryViewModel::ViewMode::grid);
    loupeButton_ = addSegment("Single Image", "photo", LibraryViewModel::ViewMode::loupe);
    return control;
}

PhotoGridView* LibraryContentView::makeGrid() {
    auto* grid = new PhotoGridView(environment_.library, this);
    // The grid gets a filter bar on top, a per-photo context menu and a copy button in its status
    // bar, all built from the environment's stores.
    grid->setTopBar(new FilterBar(environment_.library, grid));
    grid->setContextMenuFactory([this](const PhotoItem& item, QWidget* parent) {
        return PhotoContextMenu::make(item, environment_.library, environment_.presets,
                                      environment_.edits, parent);
    });
    grid->statusBar()->setCopyButton(
        new CopyButton(environment_.library, environment_.presets, environment_.edits));
    return grid;
}

QWidget* LibraryContentView::makeLoupe() {
    // environment_ is a reference, so capturing models by reference in the lambda refers to the
    // Environment itself, not to this view.
    Environment& models = environment_;
    auto* loupe = new LoupeView(models.library, models.presets, models.edits, this);
    if (toolbar_ != nullptr) {
        // The loupe puts its inspector toggles into the window's toolbar only when there is one.
        loupe->placeInspectorToggles(*toolbar_);
    }
    loupe->setPhotoMenu([&models, loupe](const PhotoItem& item, const QPoint& globalPos) {
        PhotoContextMenu::popup(item, globalPos, models.library, models.presets, models.edits,
                                loupe);
    });
    LoupeView::fill(loupe->copyButtonSlot(),
                    new CopyButton(models.library, models.presets, models.edits));
    return loupe;
}

}  // namespace sorvela
