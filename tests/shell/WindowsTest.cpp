/*
 * Tests three windows of the shell: the keyboard shortcut sheet, the settings window and the
 * support window. The shortcut tests check the static table of groups and that every label fits
 * inside the fixed-width window once shown. The settings tests share a fixture of a UserDefaults
 * file in a temporary folder and an AnalyticsSwitch whose client factory hands back a recording
 * client, so each test can read both what the view stored and what the client was told. The
 * support tests pass hand-made payment details and a region code, then check which method opens
 * first and which rows and controls are visible.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

#include "platform/UserDefaults.h"
#include "services/Analytics.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"
#include "views/settings/SettingsView.h"
#include "views/shell/KeyboardShortcutsView.h"
#include "views/support/SupportView.h"


namespace sorvela {
namespace {

// Reads the table from groups() alone, without building a widget; the counts 4, 6, 7 and 2 pin
// both the order of the groups and how many rows each holds, and the indexed rows pin key texts
// exactly, spacing between alternatives included.
TEST(KeyboardShortcutsView, ListsFourGroupsWithTheirRowsInOrder) {
    const auto groups = KeyboardShortcutsView::groups();
    ASSERT_EQ(groups.size(), 4);
    QStringList titles;
    QList<int> counts;
    for (const auto& group : groups) {
        titles << group.title;
        counts << group.rows.size();
    }
    EXPECT_EQ(titles, (QStringList{"Browse", "Cull", "Single Image", "Edit"}));
    EXPECT_EQ(counts, (QList<int>{4, 6, 7, 2}));
    EXPECT_EQ(groups[0].rows[0].keys, QString::fromUtf8("\u2190 \u2192 \u2191 \u2193"));
    EXPECT_EQ(groups[0].rows[3].keys, "Ctrl+F");
    EXPECT_EQ(groups[1].rows[0].keys, "S  Return");
    EXPECT_EQ(groups[1].rows[2].keys, QString::fromUtf8("1 \u2013 5"));
    EXPECT_EQ(groups[1].rows[5].action, "Delete (all marked, if this photo is marked)");
    EXPECT_EQ(groups[2].rows[1].keys, QString::fromUtf8("Ctrl++  Ctrl+\u2212  Ctrl+0"));
    EXPECT_EQ(groups[2].rows[2].keys, "Ctrl- or Alt-scroll");
    EXPECT_EQ(groups[2].rows[5].keys, "\\");
    EXPECT_EQ(groups[3].rows[1].action, "Reset a slider");
}

// The view is shown first because visibility and geometry are only settled for a shown widget.
TEST(KeyboardShortcutsView, ShowsEveryRowAtOnceInItsFixedWidth) {
    KeyboardShortcutsView view;
    view.show();
    EXPECT_EQ(view.width(), KeyboardShortcutsView::fixedWidth);
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        texts << label->text();
        EXPECT_TRUE(label->isVisible());
        // The bottom edge of each label, mapped into the view's coordinates, must not pass the
        // view's height, so no row is clipped or left for scrolling.
        EXPECT_LE(label->mapTo(&view, QPoint(0, label->height())).y(), view.height());
    }
    EXPECT_TRUE(texts.contains("Mark every photo up to this one"));
    EXPECT_TRUE(texts.contains("Previous / next preset"));
}

// Members are built in declaration order: the folder before the defaults that use its path, and
// the client before the analytics switch that hands it out.
class SettingsViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("settings.json")};
    std::shared_ptr<test::RecordingAnalyticsClient> client =
        std::make_shared<test::RecordingAnalyticsClient>();
    // The lambda captures this and dereferences client on each call, so the switch always reaches
    // the same recording client the tests inspect.
    AnalyticsSwitch analytics{defaults, [this]() -> AnalyticsClient& { return *client; }};
};

TEST_F(SettingsViewTest, ShowsTheDefaultsWhenNothingIsStored) {
    SettingsView view(defaults, analytics);
    EXPECT_EQ(view.cardDeletePicker()->currentText(), "Erase at once");
    EXPECT_EQ(view.shareSizePicker()->currentText(), "2048 px long edge");
    EXPECT_EQ(view.shareSizePicker()->count(), 4);
    EXPECT_TRUE(view.gridInfoToggle()->isChecked());
    EXPECT_TRUE(view.usageToggle()->isChecked());
    EXPECT_EQ(view.width(), SettingsView::fixedWidth);
    // Showing the defaults must not write them: the key stays absent until the user picks a value.
    EXPECT_FALSE(defaults.contains("cardDeleteErases"));
    // Quick share is named as the share menus name its entries.
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("Quick share is Share as JPEGs and Send to Device as JPEGs. "
                               "Export lets you choose the size each time."));
}

TEST_F(SettingsViewTest, EveryChangeIsStoredAtOnceAndAnnounced) {
    SettingsView view(defaults, analytics);
    // The spy is made after the view, so anything stored while the view is built is not counted.
    QSignalSpy changes(&defaults, &UserDefaults::changed);
    view.cardDeletePicker()->setCurrentIndex(1);
    EXPECT_EQ(defaults.boolValue("cardDeleteErases"), false);
    view.shareSizePicker()->setCurrentIndex(3);
    EXPECT_EQ(defaults.integerValue("shareLongEdge"), 4096);
    QTest::mouseClick(view.gridInfoToggle(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue("gridShowsInfo"), false);
    // At least three rather than exactly three, as one pick may store more than one key.
    EXPECT_TRUE(changes.count() >= 3);
    // A change made elsewhere shows here too.
    defaults.setValue("gridShowsInfo", true);
    EXPECT_TRUE(view.gridInfoToggle()->isChecked());
    // A fresh view reads the stored false from index 1 above and shows the other option.
    EXPECT_EQ(SettingsView(defaults, analytics).cardDeletePicker()->currentText(), "Move to Trash");
}

// Statistics start off here; the first click turns them on and the client records one key.
// Clicking off and on again must record no second key, and no event is recorded at all.
TEST_F(SettingsViewTest, SwitchingStatisticsOnStartsTheClientOnceWithoutALaunchEvent) {
    defaults.setValue(Analytics::enabledKey, false);
    SettingsView view(defaults, analytics);
    EXPECT_FALSE(view.usageToggle()->isChecked());
    QTest::mouseClick(view.usageToggle(), Qt::LeftButton);
    EXPECT_EQ(defaults.boolValue(Analytics::enabledKey), true);
    EXPECT_EQ(client->keys().size(), 1);
    EXPECT_TRUE(analytics.isStarted());
    QTest::mouseClick(view.usageToggle(), Qt::LeftButton);
    QTest::mouseClick(view.usageToggle(), Qt::LeftButton);
    EXPECT_EQ(client->keys().size(), 1);
    EXPECT_TRUE(client->events().isEmpty());
}

// The button only emits supportRequested; opening the support window is left to whoever listens.
TEST_F(SettingsViewTest, TheCoffeeButtonAsksForTheSupportWindow) {
    SettingsView view(defaults, analytics);
    QSignalSpy requests(&view, &SettingsView::supportRequested);
    QTest::mouseClick(view.supportButton(), Qt::LeftButton);
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(view.supportButton()->text(), QString::fromUtf8("Buy Me a Coffee\u2026"));
}

// Every payment detail a distributor may set.
SupportView::PaymentDetails configuredDetails() {
    // A solid 40 × 40 image is enough to count as a QR code that is present; its pixels are never
    // checked.
    QImage code(40, 40, QImage::Format_RGB32);
    code.fill(Qt::black);
    // The account number "0123" is what the copy test expects on the clipboard, and the tipping
    // URL is what the opener test expects to receive.
    return {.bankTransferName = "VietQR",
            .tippingPageName = "Ko-fi",
            .accountHolder = "A. MAKER",
            .bankAndAccount = QString::fromUtf8("Bank · 0123"),
            .accountNumber = "0123",
            .tippingButtonLabel = "Support on Ko-fi",
            .tippingPageURL = QUrl("https://tips.example/maker"),
            .qrCode = code};
}

// With both methods configured, "VN" opens on the bank transfer and any other region, the empty
// one included, on the tipping page; the picker is shown either way.
TEST(SupportView, OpensOnTheBankTransferInVietnamAndOnTheTippingPageElsewhere) {
    struct Case {
        QString region;
        SupportView::Method method;
    };
    for (const Case& c : {Case{"VN", SupportView::Method::bankTransferQR},
                          Case{"DE", SupportView::Method::tippingPage},
                          Case{"", SupportView::Method::tippingPage}}) {
        // Labels each failure with the region of the case that produced it.
        SCOPED_TRACE(c.region.toStdString());
        SupportView view(c.region, configuredDetails());
        view.show();
        EXPECT_EQ(view.method(), c.method);
        EXPECT_TRUE(view.methodPicker()->isVisible());
        EXPECT_EQ(view.bankTransferContent()->isVisible(),
                  c.method == SupportView::Method::bankTransferQR);
        EXPECT_EQ(view.tippingContent()->isVisible(), c.method == SupportView::Method::tippingPage);
        EXPECT_TRUE(view.methodButton(c.method)->isChecked());
        EXPECT_EQ(view.width(), SupportView::fixedWidth);
    }
}

// What the build was not given is not shown: a method without details is not offered and
// within the bank transfer each missing detail leaves out its row.
TEST(SupportView, ShowsOnlyThePaymentDetailsTheBuildWasGiven) {
    // Each flag is an expected visibility; the QR code, holder, account and copy flags are checked
    // together with bank, since those rows sit inside the bank transfer content.
    struct Case {
        const char* name;
        std::function<void(SupportView::PaymentDetails&)> leaveOut;
        bool picker, bank, tipping, code, holder, account, copy;
    };
    // For example "no tipping page" keeps the bank rows but hides the picker, while "no bank
    // transfer" shows the tipping page even in "VN".
    const Case cases[] = {
        {"everything", [](auto&) {}, true, true, false, true, true, true, true},
        {"no QR code", [](auto& d) { d.qrCode = {}; }, true, true, false, false, true, true, true},
        {"no holder", [](auto& d) { d.accountHolder.clear(); }, true, true, false, true, false, true, true},
        {"no account", [](auto& d) { d.bankAndAccount.clear(); d.accountNumber.clear(); },
         true, true, false, true, true, false, false},
        {"no bank transfer",
         [](auto& d) { d.qrCode = {}; d.bankAndAccount.clear(); d.accountNumber.clear(); },
         false, false, true, false, true, false, false},
        {"no tipping page", [](auto& d) { d.tippingPageURL.clear(); }, false, true, false, true, true, true, true},
        {"nothing", [](auto& d) { d = {}; }, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportView::PaymentDetails details = configuredDetails();
        c.leaveOut(details);
        SupportView view("VN", details);
        view.show();
        EXPECT_EQ(view.methodPicker()->isVisible(), c.picker);
        EXPECT_EQ(view.bankTransferContent()->isVisible(), c.bank);
        EXPECT_EQ(view.tippingContent()->isVisible(), c.tipping);
        // isVisibleTo(&view) is false for a row whose bank transfer container is hidden, which is
        // why each row flag is combined with bank.
        EXPECT_EQ(view.qrCodeView()->isVisibleTo(&view), c.code && c.bank);
        EXPECT_EQ(view.accountHolderLabel()->isVisibleTo(&view), c.holder && c.bank);
        EXPECT_EQ(view.accountLabel()->isVisibleTo(&view), c.account && c.bank);
        EXPECT_EQ(view.copyButton()->isVisibleTo(&view), c.copy && c.bank);
    }

    // This build shows exactly what it was configured with; a default build shows no
    // made-up account and no empty frame for a code it does not have.
    const SupportView::PaymentDetails build = SupportView::PaymentDetails::ofBuild();
    // A view built without details is compared with ofBuild(), so the test holds for whatever
    // details the build carries.
    SupportView view("VN");
    view.show();
    EXPECT_EQ(view.bankTransferContent()->isVisible(), build.offersBankTransfer());
    // Checking against bankTransferContent reads each row's own visibility, whether or not the
    // bank transfer content is itself shown.
    EXPECT_EQ(view.qrCodeView()->isVisibleTo(view.bankTransferContent()), !build.qrCode.isNull());
    EXPECT_EQ(view.accountLabel()->isVisibleTo(view.bankTransferContent()),
              !build.bankAndAccount.isEmpty());
    EXPECT_EQ(view.accountHolderLabel()->isVisibleTo(view.bankTransferContent()),
              !build.accountHolder.isEmpty());
    EXPECT_EQ(view.copyButton()->isVisibleTo(view.bankTransferContent()),
              !build.accountNumber.isEmpty());
}

// The view's height follows the content of the chosen method, so switching from bank transfer to
// tipping page changes it.
TEST(SupportView, SwitchingMethodsChangesTheHeightAndOpensTheTippingPage) {
    SupportView view("VN", configuredDetails());
    view.show();
    const int bankHeight = view.height();
    QTest::mouseClick(view.methodButton(SupportView::Method::tippingPage), Qt::LeftButton);
    EXPECT_EQ(view.method(), SupportView::Method::tippingPage);
    EXPECT_NE(view.height(), bankHeight);
    QList<QUrl> opened;
    // The opener passed here receives the URL, so the click is recorded in opened.
    view.setUrlOpener([&](const QUrl& url) { opened << url; });
    QTest::mouseClick(view.tippingButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://tips.example/maker")});
}

TEST(SupportView, CopyPutsTheAccountNumberOnTheClipboardAndStaysCopied) {
    SupportView view("VN", configuredDetails());
    view.show();
    EXPECT_EQ(view.copyButton()->text(), "Copy");
    EXPECT_EQ(view.copyButton()->toolTip(), "Copy account number");
    // The clipboard is set to other text first, so "0123" afterwards can only come from the click.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0123");
    EXPECT_EQ(view.copyButton()->text(), "Copied");
    // Switching away and back must keep the "Copied" state, while a newly built view starts again
    // at "Copy".
    view.setMethod(SupportView::Method::tippingPage);
    view.setMethod(SupportView::Method::bankTransferQR);
    EXPECT_EQ(view.copyButton()->text(), "Copied");
    EXPECT_EQ(SupportView("VN", configuredDetails()).copyButton()->text(), "Copy");
}

}  // namespace
}  // namespace sorvela
