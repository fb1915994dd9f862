/*
 * Builds the export form of the copy sheet and keeps it in step with the library view model. Each
 * control writes its choice straight into the library, and the library's change signals call
 * refresh, which reads everything back into title, form, note, destination and check box. Export
 * and Share both go through start, which hands the library's current look and settings to
 * startCopy, adding a pointer anchor only for Share. Cancel only dismisses the sheet, leaving
 * every stored choice as it is.
 */
#include "views/sheets/ExportOptionsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Texts.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/common/ElidedLabel.h"
#include "views/common/ModalPanels.h"
#include "views/sheets/CopySheet.h"
#include "views/sheets/ExportSettingsForm.h"
#include "views/sheets/SharingController.h"
#include "views/sheets/SheetStyle.h"
#include "views/sheets/ShotCount.h"

namespace sorvela {

ExportOptionsView::ExportOptionsView(LibraryViewModel& library, QWidget* parent)
    : QWidget(parent),
      library_(library),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      form_(new ExportSettingsForm(this)),
      note_(new QLabel(this)),
      destination_(new ElidedLabel(this)),
      dateFolders_(new QCheckBox(Texts::localized("Sort into Date Folders"), this)),
      share_(new QPushButton(Texts::localized("Share…"), this)),
      export_(new QPushButton(Texts::localized("Export"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SheetStyle::spacing);

    title_->setObjectName(QStringLiteral("title"));
    layout->addLayout(SheetStyle::titleRow(icon_, title_));
    SheetStyle::setSymbol(icon_, QStringLiteral("square.and.arrow.up"),
                          palette().color(QPalette::WindowText));

    layout->addWidget(form_);
    // setValue on the form does not emit settingsChanged, so the refresh this write triggers
    // through exportSettingsChanged cannot loop back here.
    connect(form_, &ExportSettingsForm::settingsChanged, this,
            [this](const ExportSettings& settings) { library_.setExportSettings(settings); });

    note_->setObjectName(QStringLiteral("note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    SheetStyle::makeSecondary(note_);
    layout->addWidget(note_);

    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(6);
    auto* folder = new QLabel(this);
    folder->setFixedSize(SheetStyle::symbolSize, SheetStyle::symbolSize);
    SheetStyle::setSymbol(folder, QStringLiteral("folder"), SheetStyle::secondaryColor(*this));
    destination_->setObjectName(QStringLiteral("destination"));
    auto* change = new QPushButton(Texts::localized("Change…"), this);
    change->setObjectName(QStringLiteral("change"));
    SheetStyle::makePlain(change);
    destinationRow->addWidget(folder);
    destinationRow->addWidget(destination_, 1);
    destinationRow->addWidget(change);
    layout->addLayout(destinationRow);
    // The chosen folder is not read here; refresh picks it up when copyDestinationChanged arrives.
    connect(change, &QPushButton::clicked, this, [this] {
        const ModalPanels::OpenedFrom form(this);
        library_.chooseCopyDestination();
    });

    dateFolders_->setObjectName(QStringLiteral("dateFolders"));
    dateFolders_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(dateFolders_);
    connect(dateFolders_, &QCheckBox::toggled, this,
            [this](bool on) { library_.setCopiesIntoDateFolders(on); });

    auto* cancel = new QPushButton(Texts::localized("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    SheetStyle::makePlain(cancel);
    share_->setObjectName(QStringLiteral("share"));
    share_->setToolTip(
        Texts::localized("Export with these options into a temporary folder, then share "
                         "the files or send them to a device without keeping them"));
    SheetStyle::makePlain(share_);
    export_->setObjectName(QStringLiteral("export"));
    SheetStyle::makeDefault(export_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(share_);
    buttons->addWidget(export_);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { CopySheet::dismiss(library_); });
    connect(share_, &QPushButton::clicked, this, [this] { start(true); });
    connect(export_, &QPushButton::clicked, this, [this] { start(false); });

    // Any one of these changes redraws the whole view; the call below fills the view once before
    // any of them fires.
    for (auto signal :
         {&LibraryViewModel::exportSettingsChanged, &LibraryViewModel::exportItemsChanged,
          &LibraryViewModel::pendingExportLookChanged, &LibraryViewModel::copyDestinationChanged,
          &LibraryViewModel::copiesIntoDateFoldersChanged}) {
        connect(&library_, signal, this, &ExportOptionsView::refresh);
    }
    refresh();
}

void ExportOptionsView::refresh() {
    const ExportSettings& settings = library_.exportSettings();
    const auto& look = library_.pendingExportLook();
    // Both the title and the buttons use this count; at zero, Share and Export are disabled.
    const int shots = shotCount(library_.exportItems());

    title_->setText(
        Texts::format(Texts::localized("Export %lld Photos"), {QString::number(shots)}));
    // The look row shows only while the library has a pending look; nullopt hides it.
    form_->setValue(settings, look ? std::optional<QString>(look->title()) : std::nullopt);
    note_->setText(ExportSettingsForm::note(settings));

    const auto& destination = library_.copyDestination();
    destination_->setText(destination ? *destination : Texts::localized("No folder chosen"));
    // ElidedLabel paints with its foreground role, so this switch recolours the text to the
    // placeholder colour when no folder is set.
    destination_->setForegroundRole(destination ? QPalette::WindowText : QPalette::PlaceholderText);

    // Blocks toggled while the box is set, so showing the library's value does not write it
    // straight back through setCopiesIntoDateFolders.
    const QSignalBlocker quiet(dateFolders_);
    dateFolders_->setChecked(library_.copiesIntoDateFolders());
    share_->setEnabled(shots > 0);
    export_->setEnabled(shots > 0);
}

void ExportOptionsView::start(bool share) {
    // Read from the library at the click, so the request carries the choices the form has already
    // written.
    const CopyService::Export request{library_.pendingExportLook(), library_.exportSettings()};
    // The picker opens over the main window (the one the sheet covers), where the pointer
    // is at the click.
    std::optional<SharingAnchor> anchor;
    if (share) {
        // window() is the sheet's own window and its parent is the window under it; with no
        // parent, SharingController::anchor receives nullptr.
        QWidget* owner = window()->parentWidget();
        anchor = SharingController::anchor(owner ? owner->window() : nullptr);
    }
    // Without a destination the folder panel asks for one first.
    const ModalPanels::OpenedFrom form(this);
    library_.startCopy(request, anchor);
}

}  // namespace sorvela
