/*
 * Checks the folder chooser that the app desktop opens. A hook on the next modal file dialog
 * records its title, start folder, mode and accept-button text, then answers it by selecting a
 * folder or rejecting it. The result of chooseFolder is compared with that answer.
 */
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/AppDesktop.h"
#include "support/ModalDialogs.h"

namespace sorvela {
namespace {

TEST(OpenFolderPanel, OpensTheChosenFolderFromItsOpenButton) {
    QTemporaryDir dir;
    const QString shoot = dir.filePath("Shoot");
    QDir().mkpath(shoot);
    QString title;
    QString startFolder;
    QString acceptText;
    bool directoriesOnly = false;
    // The hook is registered before chooseFolder runs, since that call sits in the modal dialog
    // until the lambda accepts or rejects it.
    test::whenModalOpens<QFileDialog>([&](QFileDialog* panel) {
        title = panel->windowTitle();
        startFolder = panel->directory().absolutePath();
        directoriesOnly = panel->fileMode() == QFileDialog::Directory &&
                          panel->testOption(QFileDialog::ShowDirsOnly);
        // If no button box is found, acceptText stays empty, and the check on it fails instead of
        // crashing.
        if (auto* buttons = panel->findChild<QDialogButtonBox*>()) {
            acceptText = buttons->button(QDialogButtonBox::Open)->text();
        }
        panel->selectFile(shoot);
        QMetaObject::invokeMethod(panel, "accept");
    });

    const std::optional<QString> folder = makeAppDesktop().chooseFolder(dir.path());

    EXPECT_EQ(folder, shoot);
    EXPECT_EQ(title, "Open Folder");
    EXPECT_EQ(startFolder, dir.path());
    EXPECT_TRUE(directoriesOnly);
    EXPECT_EQ(acceptText, "Open");
}

TEST(OpenFolderPanel, CancellingOpensNothing) {
    QTemporaryDir dir;
    // Rejecting must give nullopt, not an empty path.
    test::whenModalOpens<QFileDialog>([](QFileDialog* panel) { QMetaObject::invokeMethod(panel, "reject"); });
    EXPECT_EQ(makeAppDesktop().chooseFolder(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace sorvela
