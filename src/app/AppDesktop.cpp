/*
 * Fills a LibraryDesktop with the app's desktop services: a Qt folder panel, the copy destination
 * panel, the system beep, a share picker, volume ejecting, a mount monitor and analytics sending.
 * Two local helpers adapt the Qt dialogs and widgets to the function shapes that LibraryDesktop
 * holds, and the other services are assigned directly.
 */
#include "app/AppDesktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include "bridges/SystemMountMonitor.h"
#include "platform/Texts.h"
#include "platform/VolumeEjector.h"
#include "services/Analytics.h"
#include "views/common/ModalPanels.h"
#include "views/sheets/CopyDestinationPanel.h"
#include "views/sheets/SharePicker.h"

namespace sorvela {

namespace {

// Gives nullopt when the panel is cancelled or nothing was selected. Otherwise it gives the first
// selected path, which Directory mode with ShowDirsOnly limits to a folder.
std::optional<QString> chooseFolder(const QString& startFolder) {
    // A dialog of our own rather than QFileDialog::getExistingDirectory, which cannot name
    // the button that opens the folder.
    QFileDialog panel(ModalPanels::owner(), Texts::localized("Open Folder"), startFolder);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, Texts::localized("Open"));
    if (ModalPanels::exec(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return panel.selectedFiles().constFirst();
}

void presentShare(const QStringList& files, const SharingAnchor& anchor) {
    // Falls back to the active window when the anchor's window is gone or is not a widget.
    auto* window = qobject_cast<QWidget*>(anchor.window.data());
    if (window == nullptr) {
        window = QApplication::activeWindow();
    }
    SharePicker::popup(files, window, anchor.location.toPoint());
}

}  // namespace

LibraryDesktop makeAppDesktop() {
    LibraryDesktop desktop;
    desktop.chooseFolder = chooseFolder;
    desktop.chooseCopyDestination = runCopyDestinationPanel;
    desktop.beep = [] { QApplication::beep(); };
    desktop.presentShare = presentShare;
    desktop.unmountAndEject = VolumeEjector::unmountAndEject;
    desktop.mountMonitor = std::make_shared<SystemMountMonitor>();
    desktop.sendAnalytics = [](const QString& event, const QVariantMap& properties) {
        Analytics::send(event, properties);
    };
    return desktop;
}

}  // namespace sorvela
