/*
 * Fills a menu with the share entries for a selection. It always adds a submenu of destinations
 * for every item's original file. When the selection holds still photos, it also adds JPEG entries
 * for the share picker and for a device, a submenu repeating them with the current export look,
 * and optionally an export entry. Photos, paths and look are captured by value in the entries'
 * lambdas, so an open menu keeps acting on what it was built for. The library, preset and edit
 * stores are captured by reference and must outlive the menu. The JPEG work itself is handed to
 * SharingController.
 */
#include "views/sheets/ShareMenuItems.h"

#include <QIcon>
#include <QMenu>

#include "platform/Texts.h"
#include "services/ShareService.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/MenuContents.h"
#include "views/common/Symbols.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/SharePicker.h"
#include "views/sheets/SharingController.h"
#include "views/sheets/ShotCount.h"

namespace sorvela::ShareMenuItems {

namespace {

// Localizes the pattern, then passes the count, turned into decimal text, as the single argument
// of Texts::format.
QString counted(const char* pattern, qint64 count) {
    return Texts::format(Texts::localized(pattern), {QString::number(count)});
}

// The two JPEG entries, with or without a look.
void addJPEGEntries(QMenu& menu, const QList<PhotoItem>& photos,
                    const std::optional<ExportLook>& look, int shots) {
    // The photos and the look are copied into the lambda, so a later click shares exactly what
    // this menu was built for.
    QAction* share = menu.addAction(
        Symbols::icon(QStringLiteral("photo")), counted("Share as %lld JPEGs…", shots),
        [photos, look] { SharingController::shareJPEGs(photos, look); });
    // The tooltip's pixel size is read from ShareService when the entry is added, not when it is
    // clicked.
    const QString edge = QString::number(ShareService::longEdge());
    share->setToolTip(Texts::format(
        Texts::localized(look ? "Makes %lld px JPEG copies with the preset and each photo's "
                                "edits applied (GPS removed) and opens a menu of places to "
                                "share them"
                              : "Makes %lld px JPEG copies (GPS removed) and opens a menu of "
                                "places to share them"),
        {edge}));
    // The same copies, sent on through SharingController::airDropJPEGs instead of the picker.
    menu.addAction(counted("Send to Device as %lld JPEGs", shots),
                   [photos, look] { SharingController::airDropJPEGs(photos, look); });
}

}  // namespace

// `items` may include videos and other files: the originals entry covers every item, while the
// JPEG entries cover only the still photos among them.
void addTo(QMenu& menu, const QList<PhotoItem>& items, bool offersExport, LibraryViewModel& library,
           PresetStore& presets, EditStore& edits) {
    // Qt menus hide action tooltips by default, so without this the JPEG and export tooltips would
    // never appear.
    menu.setToolTipsVisible(true);
    const QList<PhotoItem> photos = stillPhotos(items);

    // The paths of all items, videos included, because originals are shared as they are.
    QStringList originals;
    for (const PhotoItem& item : items) {
        originals.append(item.url);
    }
    // The destinations are looked up only when the submenu opens: asking for reachable
    // devices takes a moment.
    QMenu* shareOriginals =
        menu.addMenu(Symbols::icon(QStringLiteral("square.and.arrow.up")),
                     items.size() == 1 ? Texts::localized("Share Original")
                                       : counted("Share %lld Originals", items.size()));
    // The submenu is the connection's context, so the lambda is dropped with it. Clearing first
    // keeps a reopened submenu from stacking a second set of entries.
    QObject::connect(shareOriginals, &QMenu::aboutToShow, shareOriginals,
                     [shareOriginals, originals] {
                         clearMenuContents(*shareOriginals);
                         SharePicker::addEntries(*shareOriginals, originals);
                     });

    // With only videos or other files selected, the originals submenu is all that is offered.
    if (photos.isEmpty()) {
        return;
    }
    // Counts shots rather than files, so a RAW and JPEG pair of one shot reads as 1 in the entry
    // titles.
    const int shots = shotCount(photos);
    addJPEGEntries(menu, photos, std::nullopt, shots);

    // exportLook yields no value when there is nothing to apply, and then no "With" submenu is
    // added.
    if (const auto look = edits.exportLook(presets.appliedPreset(), photos)) {
        QMenu* withLook = menu.addMenu(
            withoutMnemonics(Texts::format(Texts::localized("With %@"), {look->title()})));
        // Tooltip visibility is a per-menu setting, so the submenu needs it too.
        withLook->setToolTipsVisible(true);
        addJPEGEntries(*withLook, photos, look, shots);
    }

    if (offersExport) {
        menu.addSeparator();
        QAction* exportAndShare =
            menu.addAction(withoutMnemonics(Texts::localized("Export & Share…")),
                           [photos, &library, &presets, &edits] {
                               // The look of the moment of the click, not of when the menu opened.
                               library.showExportOptions(
                                   photos, edits.exportLook(presets.appliedPreset(), photos));
                           });
        // Read once as the menu is built; an open menu does not follow a copy that starts or ends
        // while it is showing.
        exportAndShare->setEnabled(!library.copyState().isRunning());
        exportAndShare->setToolTip(Texts::localized(
            "Choose format, quality and size, then save the files to a folder or share them"));
    }
}

}  // namespace sorvela::ShareMenuItems
