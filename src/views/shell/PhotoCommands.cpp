/*
 * Owns the photo-related actions shared by the app's menus and keeps their titles and enabled
 * states in step with the library, the edit store and the search focus. Each action's triggered
 * signal acts on the focused photo, or on its action targets, through the library, the edit store
 * or the environment. update() recomputes every title and enabled state at once and is connected
 * to each change that can affect them. makePhotoMenu places the same action objects into a new
 * menu, so a change made by update shows in every menu that holds them.
 */
#include "views/shell/PhotoCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWindow>

#include "models/MediaKind.h"
#include "platform/Texts.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/SearchFocus.h"
#include "views/common/Shortcuts.h"
#include "views/shell/Environment.h"

namespace sorvela {

namespace {

// Keeps the items' order, one url per item.
QStringList urls(const QList<PhotoItem>& items) {
    QStringList paths;
    for (const PhotoItem& item : items) {
        paths << item.url;
    }
    return paths;
}

}  // namespace

PhotoCommands::PhotoCommands(Environment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    LibraryViewModel& library = environment.library;
    EditStore& edits = environment.edits;

    mark_ = makeAction(Texts::localized("Mark for Copy"));
    // Toggles the mark of the focused photo only; with no focused photo nothing happens.
    connect(mark_, &QAction::triggered, this, [&library] {
        if (const auto& focused = library.focusedID()) {
            library.toggleChecked(*focused);
        }
    });

    // The rating menu has no parent and is deleted in the destructor.
    ratingMenu_ = new QMenu(Texts::localized("Rating"));
    for (int stars = 0; stars <= Rating::maximum; ++stars) {
        // Titles run from 0 to Rating::maximum: "None" for 0, otherwise a string of that many
        // copies of one star character, so 3 gives three stars.
        const QString title = stars == 0 ? Texts::localized("None")
                                         : QString(stars, QChar(0x2605));
        QAction* action = ratingMenu_->addAction(title);
        connect(action, &QAction::triggered, this, [&library, stars] {
            if (const auto& focused = library.focusedID()) {
                library.setRating(*Rating::fromRawValue(stars), *focused);
            }
        });
        ratingActions_ << action;
    }

    copyEdits_ = makeAction(Texts::localized("Copy Edits"), QKeySequence(Shortcuts::copyEdits));
    connect(copyEdits_, &QAction::triggered, this, [&library, &edits] {
        if (const auto focused = library.focusedItem()) {
            // The focused photo's adjustments are looked up by its url and stored as the copied
            // set for a later paste.
            edits.setCopiedAdjustments(edits.adjustments(focused->url));
        }
    });
    pasteEdits_ = makeAction(Texts::localized("Paste Edits"), QKeySequence(Shortcuts::pasteEdits));
    connect(pasteEdits_, &QAction::triggered, this, [&library, &edits] {
        if (const auto focused = library.focusedItem()) {
            // The paste goes to every action target of the focused photo, which matches the count
            // pasteTitle shows.
            edits.pasteAdjustments(library.actionTargets(*focused));
        }
    });

    copyMarked_ =
        makeAction(Texts::localized("Copy Marked Files"), QKeySequence(Shortcuts::copyMarkedFiles));
    connect(copyMarked_, &QAction::triggered, this,
            [&library] { library.startCopy(std::nullopt, std::nullopt); });
    clearMarks_ = makeAction(Texts::localized("Clear Marks"));
    // An empty set clears every mark at once.
    connect(clearMarks_, &QAction::triggered, this, [&library] { library.setCheckedIDs({}); });

    showInFileManager_ = makeAction(Texts::localized("Show in File Manager"));
    connect(showInFileManager_, &QAction::triggered, this, [this, &library] {
        if (const auto focused = library.focusedItem()) {
            // The paths come from all action targets, and the active window is handed over with
            // them.
            environment_.showInFileManager(urls(library.actionTargets(*focused)),
                                           QApplication::activeWindow());
        }
    });
    delete_ = makeAction(Texts::localized("Delete…"), QKeySequence(Shortcuts::deletePhotos));
    connect(delete_, &QAction::triggered, &library, &LibraryViewModel::requestDeleteForFocused);

    find_ = makeAction(Texts::localized("Find File Names"), QKeySequence(Shortcuts::findFileNames));
    connect(find_, &QAction::triggered, this, [&library] {
        // The search of the window the command was given in takes the keys, not the first
        // one on screen.
        QWidget* window = QApplication::activeWindow();
        // The search is requested only when focusSearch succeeds and there is an active window to
        // receive it.
        if (library.focusSearch() && window != nullptr) {
            SearchFocus::shared().requestSearch(window);
        }
    });

    toggleView_ = makeAction(Texts::localized("Show Single Image"));
    connect(toggleView_, &QAction::triggered, &library, &LibraryViewModel::toggleViewMode);
    // One toggle action per inspector tab, each enabled only in the loupe.
    const std::pair<const char*, LibraryViewModel::InspectorTab> tabs[] = {
        {"Info", LibraryViewModel::InspectorTab::info},
        {"Edit", LibraryViewModel::InspectorTab::edit},
        {"Presets", LibraryViewModel::InspectorTab::presets},
    };
    for (const auto& [title, tab] : tabs) {
        QAction* action = makeAction(Texts::localized(title));
        connect(action, &QAction::triggered, this, [&library, tab] { library.toggleInspector(tab); });
        inspectors_ << action;
    }

    keyboardShortcuts_ = makeAction(Texts::localized("Keyboard Shortcuts"), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    connect(keyboardShortcuts_, &QAction::triggered, this,
            [this] { environment_.openWindow(WindowID::shortcuts); });

    // Each of these library changes can alter a title or an enabled state below, so every one
    // re-runs update.
    for (auto signal : {&LibraryViewModel::focusedIDChanged, &LibraryViewModel::focusedItemChanged,
                        &LibraryViewModel::visibleItemsChanged, &LibraryViewModel::checkedIDsChanged,
                        &LibraryViewModel::copyStateChanged,
                        &LibraryViewModel::viewModeChanged}) {
        connect(&library, signal, this, &PhotoCommands::update);
    }
    // The editing items follow the text fields of the window in front.
    connect(&SearchFocus::shared(), &SearchFocus::heldChanged, this, &PhotoCommands::update);
    connect(qApp, &QApplication::focusChanged, this, &PhotoCommands::update);
    // Queued, so update runs from the event loop after the focus-window change has been delivered.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &PhotoCommands::update,
            Qt::QueuedConnection);
    connect(&edits, &EditStore::copiedAdjustmentsChanged, this, &PhotoCommands::update);
    // Sets the initial titles and states before any signal arrives.
    update();
}

PhotoCommands::~PhotoCommands() { delete ratingMenu_; }

// Each call builds a new menu owned by parent. The actions stay owned by this object and are
// shared by every menu built here.
QMenu* PhotoCommands::makePhotoMenu(QWidget* parent) const {
    auto* menu = new QMenu(Texts::localized("Photo"), parent);
    menu->addAction(mark_);
    menu->addMenu(ratingMenu_);
    menu->addSeparator();
    menu->addAction(copyEdits_);
    menu->addAction(pasteEdits_);
    menu->addSeparator();
    menu->addAction(copyMarked_);
    menu->addAction(clearMarks_);
    menu->addSeparator();
    menu->addAction(showInFileManager_);
    menu->addAction(delete_);
    return menu;
}

QString PhotoCommands::pasteTitle(const std::optional<PhotoItem>& focused) const {
    if (!focused) {
        return Texts::localized("Paste Edits");
    }
    const qsizetype targets = environment_.library.actionTargets(*focused).size();
    if (targets >= 2) {
        // For example, 3 action targets give "Paste Edits to 3 Photos"; 0 or 1 target gives the
        // plain title.
        return Texts::format(Texts::localized("Paste Edits to %lld Photos"), {QString::number(targets)});
    }
    return Texts::localized("Paste Edits");
}

void PhotoCommands::update() {
    const LibraryViewModel& library = environment_.library;
    const EditStore& edits = environment_.edits;
    const std::optional<PhotoItem> focused = library.focusedItem();
    const bool hasFocus = focused.has_value();
    // Search focus is checked for the active window only. While a text field there holds the keys,
    // the editing commands below are disabled.
    const bool searching = SearchFocus::shared().isHeld(QApplication::activeWindow());
    const bool hasMarks = !library.checkedIDs().isEmpty();
    const bool inLoupe = library.viewMode() == LibraryViewModel::ViewMode::loupe;

    // Marks are kept by url, so the focused photo's url decides which of the two titles is shown.
    mark_->setText(hasFocus && library.checkedIDs().contains(focused->url)
                       ? Texts::localized("Unmark for Copy")
                       : Texts::localized("Mark for Copy"));
    mark_->setEnabled(hasFocus);
    ratingMenu_->menuAction()->setEnabled(hasFocus);
    // A video or an unrecognised kind, where ofPath gives nullopt, keeps Copy Edits disabled.
    const auto kind = hasFocus ? MediaKinds::ofPath(focused->url) : std::nullopt;
    copyEdits_->setEnabled(hasFocus && kind && *kind != MediaKind::video && !searching);
    pasteEdits_->setText(pasteTitle(focused));
    pasteEdits_->setEnabled(hasFocus && edits.copiedAdjustments().has_value() && !searching);
    // Disabled while a copy is already running.
    copyMarked_->setEnabled(hasMarks && !library.copyState().isRunning() && !searching);
    clearMarks_->setEnabled(hasMarks);
    showInFileManager_->setEnabled(hasFocus);
    delete_->setEnabled(hasFocus && !searching);

    toggleView_->setText(inLoupe ? Texts::localized("Show Grid")
                                 : Texts::localized("Show Single Image"));
    // This checks focusedID rather than focusedItem, as the mark action does.
    toggleView_->setEnabled(library.focusedID().has_value());
    for (QAction* action : inspectors_) {
        action->setEnabled(inLoupe);
    }
}

// With an empty sequence no shortcut is set. Otherwise the shortcut applies in the window that
// contains the action.
QAction* PhotoCommands::makeAction(const QString& title, const QKeySequence& shortcut) {
    auto* action = new QAction(title, this);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    return action;
}

}  // namespace sorvela
