#include "views/sheets/CopyDestinationPanel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "views/common/ModalPanels.h"

namespace sorvela {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("CopyDestinationPanel", text);
}

// The folder the panel opens in: the one asked for, else the user's Pictures folder, or
// the nearest folder above it that exists, else home. The panel would show a folder that
// is not there (a card's that was taken out, the Pictures folder a fresh home has not
// made yet) as empty, with "Copy Here" disabled until the user went elsewhere.
QString existingStartFolder(const QString& startFolder) {
    QString folder = !startFolder.isEmpty()
                         ? startFolder
                         : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) {
        return QDir::homePath();
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder) {
            return QDir::homePath();
        }
        folder = above;
    }
    return folder;
}

}  // namespace

std::optional<CopyDestinationChoice> runCopyDestinationPanel(const QString& startFolder,
                                                             bool intoDateFolders) {
    // Qt's own file dialog, set into a dialog of ours so that the message can stand
    // above it and the date-folder box below it.
    QDialog panel(ModalPanels::owner());
    panel.setObjectName(QStringLiteral("copyDestinationPanel"));
    panel.setWindowTitle(tr("Copy Destination"));
    panel.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&panel);

    auto* message =
        new QLabel(tr("Choose where marked photos are copied. Use New Folder to make one."));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);

    auto* folders = new QFileDialog(&panel, QString(), existingStartFolder(startFolder));
    folders->setWindowFlags(Qt::Widget);
    folders->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    folders->setFileMode(QFileDialog::Directory);
    folders->setAcceptMode(QFileDialog::AcceptOpen);
    folders->setLabelText(QFileDialog::Accept, tr("Copy Here"));
    layout->addWidget(folders);

    auto* dateFolders = new QCheckBox(tr("Sort into date folders (YYYY-MM-DD)"));
    dateFolders->setObjectName(QStringLiteral("dateFolders"));
    dateFolders->setChecked(intoDateFolders);
    layout->addWidget(dateFolders);

    QObject::connect(folders, &QFileDialog::accepted, &panel, &QDialog::accept);
    QObject::connect(folders, &QFileDialog::rejected, &panel, &QDialog::reject);

    if (ModalPanels::exec(panel) != QDialog::Accepted || folders->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return CopyDestinationChoice{folders->selectedFiles().constFirst(), dateFolders->isChecked()};
}

}  // namespace sorvela
