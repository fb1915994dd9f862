#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/ModalDialogs.h"
#include "support/TestSupport.h"
#include "views/sheets/CopyDestinationPanel.h"

namespace sorvela {
namespace {

TEST(CopyDestinationPanel, ChoosesAFolderAndTheDateFolderBox) {
    QTemporaryDir dir;
    const QString backup = dir.filePath("Backup");
    QDir().mkpath(backup);
    QString acceptText;
    QStringList texts;
    test::whenModalOpens<QDialog>([&](QDialog* panel) {
        auto* folders = panel->findChild<QFileDialog*>();
        auto* box = panel->findChild<QCheckBox*>("dateFolders");
        ASSERT_TRUE(folders && box);
        EXPECT_EQ(folders->directory().absolutePath(), dir.path());
        EXPECT_EQ(folders->fileMode(), QFileDialog::Directory);
        EXPECT_FALSE(box->isChecked());
        acceptText =
            folders->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text();
        for (const QLabel* label : panel->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        texts.append(box->text());
        box->setChecked(true);
        folders->selectFile(backup);
        QMetaObject::invokeMethod(folders, "accept");
    });

    const std::optional<CopyDestinationChoice> choice = runCopyDestinationPanel(dir.path(), false);

    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->folder, backup);
    EXPECT_TRUE(choice->intoDateFolders);
    EXPECT_EQ(acceptText, "Copy Here");
    EXPECT_TRUE(
        texts.contains("Choose where marked photos are copied. Use New Folder to make one."));
    EXPECT_TRUE(texts.contains("Sort into date folders (YYYY-MM-DD)"));
}

TEST(CopyDestinationPanel, CancellingChoosesNothing) {
    test::whenModalOpens<QDialog>([](QDialog* panel) {
        auto* box = panel->findChild<QCheckBox*>("dateFolders");
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isChecked());
        QMetaObject::invokeMethod(panel->findChild<QFileDialog*>(), "reject");
    });
    EXPECT_EQ(runCopyDestinationPanel(QString(), true), std::nullopt);
}

}  // namespace
}  // namespace sorvela
