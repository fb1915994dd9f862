#include "app/AppDesktop.h"

#include <QApplication>
#include <QFileDialog>

#include "platform/Texts.h"
#include "services/Analytics.h"

namespace sorvela {

namespace {

std::optional<QString> chooseFolder(const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), Texts::localized("Open Folder"), startFolder);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

std::optional<CopyDestinationChoice> chooseCopyDestination(const QString& startFolder,
                                                           bool intoDateFolders) {
    const QString folder = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), Texts::localized("Choose Destination"), startFolder);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return CopyDestinationChoice{folder, intoDateFolders};
}

}  // namespace

LibraryDesktop makeAppDesktop() {
    LibraryDesktop desktop;
    desktop.chooseFolder = chooseFolder;
    desktop.chooseCopyDestination = chooseCopyDestination;
    desktop.beep = [] { QApplication::beep(); };
    desktop.sendAnalytics = [](const QString& event, const QVariantMap& properties) {
        Analytics::send(event, properties);
    };
    return desktop;
}

}  // namespace sorvela
