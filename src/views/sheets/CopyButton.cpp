/*
 * A split tool button for the marked photos: its main part starts a copy through the library, and
 * its drop-down menu is rebuilt from the library each time it opens. refresh updates the text,
 * tooltip and enabled state whenever the library signals a change to marks, items, destination or
 * copy state. The actual work happens in LibraryViewModel and the two stores. The button only
 * counts marks and shots and builds labels and actions.
 */
#include "views/sheets/CopyButton.h"

#include <QDir>
#include <QIcon>
#include <QMenu>

#include "models/FileURL.h"
#include "platform/Texts.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/common/MenuContents.h"
#include "views/common/Shortcuts.h"
#include "views/common/Symbols.h"
#include "views/sheets/MenuText.h"
#include "views/sheets/ShareMenuItems.h"
#include "views/sheets/ShotCount.h"

namespace sorvela {

CopyButton::CopyButton(LibraryViewModel& library, PresetStore& presets, EditStore& edits,
                       QWidget* parent)
    : QToolButton(parent),
      library_(library),
      presets_(presets),
      edits_(edits),
      menu_(new QMenu(this)) {
    setObjectName(QStringLiteral("copyButton"));
    // MenuButtonPopup splits the button: a click on the main part emits clicked, and the arrow
    // opens menu_.
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(Symbols::icon(QStringLiteral("checkmark.circle.fill")));
    // NoFocus leaves the keyboard focus on the view underneath.
    setFocusPolicy(Qt::NoFocus);
    // The button has no context menu, and a right-click on it is not one on the view it
    // floats over: in the loupe that would open the photo's menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMenu(menu_);
    menu_->setToolTipsVisible(true);

    connect(this, &QToolButton::clicked, this,
            [this] { library_.startCopy(std::nullopt, std::nullopt); });
    // Rebuilt on every opening so the counts, the look and the toggle follow the model.
    connect(menu_, &QMenu::aboutToShow, this, &CopyButton::rebuildMenu);
    for (auto signal :
         {&LibraryViewModel::checkedIDsChanged, &LibraryViewModel::itemsChanged,
          &LibraryViewModel::copyDestinationChanged, &LibraryViewModel::copyStateChanged}) {
        connect(&library_, signal, this, &CopyButton::refresh);
    }
    // Sets the first text and state before any library signal arrives.
    refresh();
}

QList<PhotoItem> CopyButton::markedPhotos() const {
    QList<PhotoItem> marked;
    const QSet<QString>& checked = library_.checkedIDs();
    // Walks items() and filters by the checked set, so the result follows the library's item
    // order. A checked ID with no matching item is left out.
    for (const PhotoItem& item : library_.items()) {
        if (checked.contains(item.url)) {
            marked.append(item);
        }
    }
    return marked;
}

QString CopyButton::label() const {
    // The count is the size of the checked set. With 3 marks and a destination, the text is "Copy
    // 3 to ", then the name FileURL::fileName gives, two spaces and the shortcut text.
    const QString count = QString::number(library_.checkedIDs().size());
    const QString keys = Shortcuts::text(Shortcuts::copyMarkedFiles);
    if (const auto& destination = library_.copyDestination()) {
        return Texts::format(Texts::localized("Copy %lld to %@  %@"),
                             {count, FileURL::fileName(*destination).toString(), keys});
    }
    return Texts::format(Texts::localized("Copy %lld marked…  %@"), {count, keys});
}

QString CopyButton::help() const {
    const QString keys = Shortcuts::text(Shortcuts::copyMarkedFiles);
    if (const auto& destination = library_.copyDestination()) {
        return Texts::format(Texts::localized("Copy marked files to %@ (%@)"),
                             {QDir::toNativeSeparators(*destination), keys});
    }
    return Texts::format(Texts::localized("Choose a folder and copy marked files (%@)"), {keys});
}

void CopyButton::refresh() {
    setText(withoutMnemonics(label()));
    setToolTip(plainToolTip(help()));
    // Disabled while a copy runs, so neither the click nor the menu can start a second one.
    setEnabled(!library_.copyState().isRunning());
}

void CopyButton::rebuildMenu() {
    // Removes the previous opening's actions before adding fresh ones.
    clearMenuContents(*menu_);
    const QList<PhotoItem> marked = markedPhotos();
    const QString count = QString::number(library_.checkedIDs().size());

    menu_->addAction(Texts::format(Texts::localized("Copy %lld Marked Files"), {count}),
                     [this] { library_.startCopy(std::nullopt, std::nullopt); });

    // Export counts shots, not files, and stays disabled when the marks hold none.
    const int shots = shotCount(marked);
    QAction* exportPhotos = menu_->addAction(
        Texts::format(Texts::localized("Export %lld Photos…"), {QString::number(shots)}), [this] {
            // The marks are read again when the action fires, not taken from when the menu was
            // built.
            const QList<PhotoItem> photos = markedPhotos();
            library_.showExportOptions(photos, edits_.exportLook(presets_.appliedPreset(), photos));
        });
    exportPhotos->setEnabled(shots > 0);
    exportPhotos->setToolTip(Texts::localized(
        "JPEG, HEIF or PNG files in the size you choose, with the preset and each photo's edits "
        "applied"));

    menu_->addAction(Texts::localized("Change Destination…"),
                     [this] { library_.chooseCopyDestination(); });

    QAction* dateFolders = menu_->addAction(Texts::localized("Sort into Date Folders"));
    dateFolders->setCheckable(true);
    // The check mirrors the library at each opening, and toggling it writes straight back.
    dateFolders->setChecked(library_.copiesIntoDateFolders());
    connect(dateFolders, &QAction::toggled, this,
            [this](bool on) { library_.setCopiesIntoDateFolders(on); });

    menu_->addSeparator();
    ShareMenuItems::addTo(*menu_, marked, false, library_, presets_, edits_);
    menu_->addSeparator();
    menu_->addAction(Texts::localized("Clear Marks"), [this] { library_.setCheckedIDs({}); });
}

}  // namespace sorvela
