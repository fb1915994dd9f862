#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "support/ModalDialogs.h"
#include "support/TestSupport.h"
#include "views/loupe/PresetImportPanel.h"
#include "views/sheets/CopyDestinationPanel.h"

namespace sorvela {
namespace {

// After a name is typed, the panel's list of completions is open over it. A click on the
// panel's main button closes the list and acts at once, as it does with no list open.
TEST(PanelCompleter, OneClickOnTheMainButtonActsWhileTheCompletionsShow) {
    QTemporaryDir folder;
    for (const char* name : {"Backup", "Backup 2024"}) {
        QDir().mkpath(folder.filePath(name));
    }
    for (const char* name : {"Warm.xmp", "Warm.xmp.xmp"}) {
        test::writeFile(folder.filePath(name), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    }
    const struct {
        const char* panel;
        QString typed;
        QString expected;
        std::function<QStringList()> run;
    } cases[] = {
        {"copy destination", "Backup", folder.filePath("Backup"),
         [&] {
             const auto choice = runCopyDestinationPanel(folder.path(), false);
             return choice ? QStringList{choice->folder} : QStringList();
         }},
        {"preset import", "Warm.xmp", folder.filePath("Warm.xmp"),
         [] { return runPresetImportPanel().value_or(QStringList()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        bool listShown = false;
        test::whenModalOpens<QDialog>([&](QDialog* panel) {
            auto* dialog = qobject_cast<QFileDialog*>(panel);
            if (dialog == nullptr) {
                dialog = panel->findChild<QFileDialog*>();
            }
            ASSERT_TRUE(dialog);
            auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_TRUE(field && field->completer());
            dialog->setDirectory(folder.path());
            field->setFocus();
            QTest::keyClicks(field, c.typed);
            QAbstractItemView* list = field->completer()->popup();
            listShown = test::waitUntil([&] { return list->isVisible(); });
            QPushButton* main =
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            // Through the panel's window, as the window system hands a click in.
            QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {},
                              main->mapTo(panel, main->rect().center()));
            // A click that did not act leaves the panel open; it goes, so the test ends.
            QTimer::singleShot(500 * SORVELA_TEST_SLOWDOWN, panel, &QDialog::reject);
        });
        const QStringList chosen = c.run();
        EXPECT_TRUE(listShown);
        EXPECT_EQ(chosen.join(u'|').toStdString(), c.expected.toStdString());
    }
}

}  // namespace
}  // namespace sorvela
