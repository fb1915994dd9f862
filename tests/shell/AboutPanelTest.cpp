/*
 * Checks the about panel. It opens with the app's name, version and credits, a second request
 * raises the same panel, and its OK button closes it.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "utilities/AppInfo.h"
#include "views/shell/AboutPanel.h"

namespace sorvela {
namespace {

// Collects the text of every label below the panel, in findChildren's order.
QStringList labelTexts(QWidget* panel) {
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

TEST(AboutPanel, ShowsNameVersionAndCreditsOnceAtATime) {
    AppInfo::showAboutPanel();
    QWidget* panel = AppInfo::aboutPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "About Sorvela");
    const QStringList texts = labelTexts(panel);
    EXPECT_TRUE(texts.contains("Sorvela"));
    EXPECT_TRUE(texts.contains("Version " + AppInfo::version()));
    EXPECT_TRUE(texts.contains(AppInfo::aboutCredits()));
    // The last label found is taken as the credits label, so the credits must be created after the
    // others.
    auto* credits = panel->findChildren<QLabel*>().last();
    EXPECT_TRUE(credits->openExternalLinks());
    EXPECT_TRUE(credits->text().contains("Made by "));
    EXPECT_TRUE(credits->text().contains(AppInfo::supportURL().toString()));

    // Asking again raises the same panel.
    AppInfo::showAboutPanel();
    EXPECT_EQ(AppInfo::aboutPanel(), panel);

    auto* ok = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The panel is taken to have closed once aboutPanel returns null, which can take event
    // processing; hence the wait.
    EXPECT_TRUE(test::waitUntil([] { return AppInfo::aboutPanel() == nullptr; }));
}

}  // namespace
}  // namespace sorvela
