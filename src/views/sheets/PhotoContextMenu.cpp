/*
 * Fills a photo's context menu with share, mark, rate, show and delete entries, each bound to a
 * lambda that calls the library when chosen. addTo does the filling, make wraps it in a fresh
 * menu, and popup shows that menu once and lets it delete itself on close. The lambdas hold the
 * library by reference, so it must outlive the menu.
 */
#include "views/sheets/PhotoContextMenu.h"

#include <QKeySequence>
#include <QMenu>

#include "models/Rating.h"
#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/Shortcuts.h"
#include "views/common/ShowInFileManager.h"
#include "views/sheets/ShareMenuItems.h"

namespace sorvela::PhotoContextMenu {

void addTo(QMenu& menu, const PhotoItem& item, LibraryViewModel& library, PresetStore& presets,
           EditStore& edits) {
    // Computed once while the menu is built; share, show and delete keep this list even if the
    // marks change before an entry is chosen.
    const QList<PhotoItem> targets = library.actionTargets(item);
    ShareMenuItems::addTo(menu, targets, true, library, presets, edits);
    menu.addSeparator();

    // Copied so the lambdas below hold the path by value rather than a reference to item.
    const QString url = item.url;
    menu.addAction(library.checkedIDs().contains(url) ? Texts::localized("Unmark for Copy")
                                                      : Texts::localized("Mark for Copy"),
                   [&library, url] { library.toggleChecked(url); });

    QMenu* rating = menu.addMenu(Texts::localized("Rating"));
    // Six entries: 0 reads None, and 1 to 5 repeat the character that many times.
    for (int stars = 0; stars <= 5; ++stars) {
        const QString title = stars == 0 ? Texts::localized("None") : QString(stars, QChar(0x2605));
        rating->addAction(title, [&library, url, stars] {
            // A count Rating::fromRawValue does not accept falls back to a default Rating.
            library.setRating(Rating::fromRawValue(stars).value_or(Rating()), url);
        });
    }

    QStringList files;
    for (const PhotoItem& target : targets) {
        files.append(target.url);
    }
    menu.addAction(Texts::localized("Show in File Manager"),
                   [files, origin = &menu] { showInFileManager(files, origin); });
    menu.addSeparator();

    QAction* remove =
        menu.addAction(targets.size() == 1 ? Texts::localized("Delete…")
                                           : Texts::format(Texts::localized("Delete %lld Files…"),
                                                           {QString::number(targets.size())}),
                       [&library, targets] { library.requestDelete(targets); });
    // Shown as a reminder of the library's own key; the menu does not own the shortcut.
    remove->setShortcut(QKeySequence(Shortcuts::deletePhotos));
    // With WidgetShortcut the key is active only while the menu widget itself has focus, so it
    // does not answer the key elsewhere.
    remove->setShortcutContext(Qt::WidgetShortcut);
}

QMenu* make(const PhotoItem& item, LibraryViewModel& library, PresetStore& presets,
            EditStore& edits, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("photoContextMenu"));
    addTo(*menu, item, library, presets, edits);
    return menu;
}

QMenu* popup(const PhotoItem& item, QPoint globalPosition, LibraryViewModel& library,
             PresetStore& presets, EditStore& edits, QWidget* parent) {
    QMenu* menu = make(item, library, presets, edits, parent);
    // Deleted on close, so the returned pointer is good only while the menu is open.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
    return menu;
}

}  // namespace sorvela::PhotoContextMenu
