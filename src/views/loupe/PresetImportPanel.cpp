/*
 * Runs a modal, multi-select file dialog filtered to .lrtemplate and .xmp files over
 * ModalPanels::owner(), and returns the chosen paths, or none when the dialog is not accepted.
 */
#include "views/loupe/PresetImportPanel.h"

#include <QFileDialog>

#include "platform/Texts.h"
#include "views/common/ModalPanels.h"

namespace sorvela {

std::optional<QStringList> runPresetImportPanel() {
    QFileDialog dialog(ModalPanels::owner());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({Texts::localized("Lightroom presets (*.lrtemplate *.xmp)")});
    dialog.setLabelText(QFileDialog::Accept, Texts::localized("Import"));
    dialog.setWindowTitle(Texts::localized(
        "Choose Lightroom presets (.lrtemplate or .xmp), or folders containing them."));
    if (ModalPanels::exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

}  // namespace sorvela
