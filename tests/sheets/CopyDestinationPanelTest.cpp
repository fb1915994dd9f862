/*
 * Checks runCopyDestinationPanel, which shows a modal panel with a folder picker and a date-folder
 * check box. It returns the chosen folder and the box state, or nothing when cancelled. Since the
 * call returns only after the panel closes, each test first registers a whenModalOpens handler
 * that inspects the open panel's children and then accepts or rejects the folder picker; the
 * results are checked after the call returns.
 */
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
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
    // The handler must be registered before the panel runs, because runCopyDestinationPanel
    // returns only once the panel has closed.
    test::whenModalOpens<QDialog>([&](QDialog* panel) {
        auto* folders = panel->findChild<QFileDialog*>();
        auto* box = panel->findChild<QCheckBox*>("dateFolders");
        ASSERT_TRUE(folders && box);
        // The panel opens in the folder it was given, and the second argument, false here, leaves
        // the box unchecked.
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
        // Accepting the folder picker ends the whole panel, with Backup and the checked box as the
        // choice.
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

// A fresh home has no Pictures folder yet, and a card's folder is gone once the card is
// out: the panel opens in the nearest folder above that exists, with "Copy Here" ready.
TEST(CopyDestinationPanel, StartsInAFolderThatExists) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("Backup"));
    // HOME and XDG_CONFIG_HOME are saved and then pointed at the temporary home, so the panel's
    // default folder is looked up there; both are restored at the end.
    const QByteArray savedHome = qgetenv("HOME");
    const std::optional<QByteArray> savedConfig =
        qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? std::optional(qgetenv("XDG_CONFIG_HOME"))
                                                     : std::nullopt;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        {QString(), home.path()},
        {home.filePath("Backup/2024/June"), home.filePath("Backup")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        QString shown;
        bool copyHereEnabled = false;
        test::whenModalOpens<QDialog>([&](QDialog* panel) {
            auto* folders = panel->findChild<QFileDialog*>();
            ASSERT_TRUE(folders);
            shown = folders->directory().absolutePath();
            copyHereEnabled =
                folders->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled();
            // Rejecting only closes the panel; the test needs just the folder shown and the button
            // state.
            QMetaObject::invokeMethod(folders, "reject");
        });
        runCopyDestinationPanel(c.asked, false);
        EXPECT_EQ(shown, c.expected);
        // "Copy Here" is usable at once, without picking a folder first.
        EXPECT_TRUE(copyHereEnabled);
    }
    qputenv("HOME", savedHome);
    if (savedConfig) {
        qputenv("XDG_CONFIG_HOME", *savedConfig);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

TEST(CopyDestinationPanel, CancellingChoosesNothing) {
    test::whenModalOpens<QDialog>([](QDialog* panel) {
        auto* box = panel->findChild<QCheckBox*>("dateFolders");
        ASSERT_TRUE(box);
        // Passing true as the second argument starts the box checked.
        EXPECT_TRUE(box->isChecked());
        QMetaObject::invokeMethod(panel->findChild<QFileDialog*>(), "reject");
    });
    // Rejecting the folder picker cancels the whole panel, which returns nothing even with the box
    // checked.
    EXPECT_EQ(runCopyDestinationPanel(QString(), true), std::nullopt);
}

}  // namespace
}  // namespace sorvela
