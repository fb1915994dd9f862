/*
 * Tests the share menu end to end. It covers the JPEG copies made for sharing, the picker menu and
 * the clipboard, error alerts, nearby sending through recorded launcher starts, and the analytics
 * events each share records. SetUp activates the fixture window and installs a recording analytics
 * client before Analytics::start(). TearDown closes any share windows still up, removes the
 * statistics setting and clears the client, so nothing carries over into the next test. Windows
 * are found among the visible top-level widgets by object name. The waits allow up to 30 seconds
 * because copies are made before a picker or alert appears.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "models/LightAdjustments.h"
#include "services/Analytics.h"
#include "sheets/SheetsFixture.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"
#include "views/sheets/ShareMenuItems.h"

namespace sorvela {
namespace {

// Returns the first visible top-level widget with that object name that casts to T, or nullptr, so
// it can be polled inside waitUntil.
template <class T>
T* topLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            if (auto* found = qobject_cast<T*>(widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

class SharingTest : public test::SheetsFixture {
protected:
    void SetUp() override {
        SheetsFixture::SetUp();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // The client is installed before Analytics::start(), so every event from then on lands in
        // the recording client.
        AnalyticsClient::setShared(analytics_);
        Analytics::start();
    }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "sharePicker" || widget->objectName() == "deviceChooser" ||
                widget->objectName() == "shareErrorAlert") {
                widget->close();
            }
        }
        // Removed so that a test which switched statistics off does not leave them off for the
        // next one.
        UserDefaults::standard().remove(Analytics::enabledKey);
        AnalyticsClient::setShared(nullptr);
        SheetsFixture::TearDown();
    }

    // Chooses an entry of the share menu for the photos.
    void share(const QStringList& names, const QString& title) {
        QList<PhotoItem> items;
        for (const QString& name : names) {
            items.append(item(path(name)));
        }
        QMenu menu;
        // Items come from the opened library by path, so open() must have run before share() is
        // called.
        ShareMenuItems::addTo(menu, items, true, *library_, *presets_, *edits_);
        test::menuEntry(menu, title)->trigger();
    }

    // Waits for the picker and returns its entries' owner.
    QMenu* picker() {
        QMenu* found = nullptr;
        // The assignment inside the lambda keeps the found menu once the wait succeeds.
        test::waitUntil([&] { return (found = topLevel<QMenu>("sharePicker")) != nullptr; },
                        30'000);
        return found;
    }

    std::shared_ptr<test::RecordingAnalyticsClient> analytics_ =
        std::make_shared<test::RecordingAnalyticsClient>();
};

TEST_F(SharingTest, JPEGCopiesAreSmallUprightWithoutLocationAndGoOnTheClipboard) {
    // EXIF Orientation 6 means the stored 6000×4000 pixels display turned a quarter turn; -n makes
    // exiftool write these as plain numbers.
    const QStringList gps = {"-GPSLatitude=60.17", "-GPSLatitudeRef=N", "-GPSLongitude=24.94",
                             "-GPSLongitudeRef=E", "-Orientation=6",    "-n"};
    test::writeJPEG(path("IMG_0001.JPG"), 6000, 4000, gps);
    test::writeJPEG(path("IMG_0002.JPG"), 6000, 4000, gps);
    // Confirms the GPS tag was really written, so its absence in the copies proves it was removed.
    ASSERT_TRUE(test::exiftoolTags(path("IMG_0001.JPG")).contains("GPS:GPSLatitude"));
    open(photos());

    share({"IMG_0001.JPG", "IMG_0002.JPG"}, "Share as 2 JPEGs…");
    QMenu* menu = picker();
    ASSERT_NE(menu, nullptr);
    test::menuEntry(*menu, "Copy")->trigger();

    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    const QList<QUrl> urls = clipboard->urls();
    ASSERT_EQ(urls.size(), 2);
    // Besides the URL list, the clipboard carries the GNOME copied-files format: "copy", a
    // newline, then file URLs.
    EXPECT_TRUE(clipboard->data("x-special/gnome-copied-files").startsWith("copy\nfile://"));
    for (const QUrl& url : urls) {
        ASSERT_TRUE(url.isLocalFile());
        const QJsonObject tags = test::exiftoolTags(url.toLocalFile());
        const int width = tags.value("File:ImageWidth").toInt();
        const int height = tags.value("File:ImageHeight").toInt();
        // The long edge is 2048; for the 6000×4000 source turned upright this gives about 1365
        // wide by 2048 tall.
        EXPECT_EQ(std::max(width, height), 2048) << url.toString().toStdString();
        // Turned upright: the portrait shot is taller than wide.
        EXPECT_GT(height, width);
        // toInt(1) makes a missing Orientation tag count as 1, the upright value.
        EXPECT_EQ(tags.value("IFD0:Orientation").toInt(1), 1);
        EXPECT_FALSE(tags.contains("GPS:GPSLatitude"));
        EXPECT_FALSE(tags.contains("GPS:GPSLongitude"));
    }
    // Two photos give one event, not one per photo.
    EXPECT_EQ(analytics_->events(), QStringList{"photos_shared"});
}

TEST_F(SharingTest, AnUnreadablePhotoEndsInAnAlertAndIsNotCounted) {
    // An empty file cannot be read as an image.
    test::writeFile(path("bad.jpg"), QByteArray());
    open(photos());
    share({"bad.jpg"}, "Share as 1 JPEGs…");
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (alert = topLevel<QMessageBox>("shareErrorAlert")) != nullptr; }, 30'000));
    EXPECT_EQ(alert->text(), "Couldn't Share");
    EXPECT_EQ(alert->informativeText(), "Couldn't read bad.jpg.");
    // Plain text, so the file name in the message is shown as typed and never read as markup.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(topLevel<QMenu>("sharePicker"), nullptr);
    EXPECT_TRUE(analytics_->events().isEmpty());
}

TEST_F(SharingTest, TheShareOfAPairCountsBothFilesUnlessStatisticsAreOff) {
    QString raw;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_6d_lossy.dng", raw);
    ASSERT_TRUE(QFile::copy(raw, path("IMG_0005.DNG")));
    test::writeJPEG(path("IMG_0005.JPG"), 1224, 816);
    open(photos());

    share({"IMG_0005.DNG", "IMG_0005.JPG"}, "Share as 1 JPEGs…");
    QMenu* menu = picker();
    ASSERT_NE(menu, nullptr);
    // The picker is closed without choosing a place; the event is already recorded by then.
    menu->close();
    ASSERT_EQ(analytics_->events(), QStringList{"photos_shared"});
    EXPECT_EQ(
        analytics_->properties()[0],
        QVariantMap(
            {{"count", 2}, {"via", "share_sheet"}, {"with_preset", false}, {"with_edits", false}}));

    // Switched off: the share goes ahead, nothing is counted.
    UserDefaults::standard().setValue(Analytics::enabledKey, false);
    share({"IMG_0005.DNG", "IMG_0005.JPG"}, "Share as 1 JPEGs…");
    menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (menu = picker()) != nullptr; }));
    menu->close();
    // Still one event: with statistics off the share opens its picker but records nothing.
    EXPECT_EQ(analytics_->events().size(), 1);
}

TEST_F(SharingTest, NearbySharingUsesBluetoothElseSaysItIsNotAvailable) {
    test::writeJPEG(path("IMG_0003.JPG"), 400, 300);
    open(photos());

    share({"IMG_0003.JPG"}, "Send to Device as 1 JPEGs");
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (alert = topLevel<QMessageBox>("shareErrorAlert")) != nullptr; }, 30'000));
    EXPECT_EQ(alert->informativeText(),
              "No paired device is reachable. Check that KDE Connect is running on this "
              "computer and on your phone.");
    // Wide enough for the whole title as the desktop shows it, beside a title bar's window
    // menu and three buttons.
    EXPECT_EQ(alert->windowTitle(), "Couldn't Share");
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    // Four title-bar heights allow room for the window menu and three buttons beside the title.
    const int buttons = 4 * alert->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, alert);
    EXPECT_GE(alert->width(),
              QFontMetrics(titleFont).horizontalAdvance("Couldn't Share — Sorvela") + buttons);
    alert->close();
    EXPECT_TRUE(analytics_->events().isEmpty());

    // Only the Bluetooth tool is reported installed, so sending falls to it.
    launcher_->installed = {"bluetooth-sendto"};
    share({"IMG_0003.JPG"}, "Send to Device as 1 JPEGs");
    ASSERT_TRUE(test::waitUntil([&] { return !launcher_->started.isEmpty(); }, 30'000));
    const QStringList sent = launcher_->started[0];
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], "/usr/bin/bluetooth-sendto");
    // The lowercase .jpg shows that a made copy is sent, not the original IMG_0003.JPG.
    EXPECT_TRUE(sent[1].endsWith("/IMG_0003.jpg"));
    EXPECT_EQ(analytics_->properties().value(0).value("via"), "airdrop");
}

// The help of the quick shares says what they open on this desktop: the menu of places.
TEST_F(SharingTest, TheQuickSharesSayTheyOpenTheMenuOfPlaces) {
    test::writeJPEG(path("IMG_0006.JPG"), 400, 300);
    open(photos());
    LightAdjustments brighter;
    brighter.set(LightAdjustments::Slider::exposure, 0.5);
    // An exposure edit gives the photo edits, which brings in the "With …" submenu searched for
    // below.
    edits_->setAdjustments(brighter, path("IMG_0006.JPG"));
    QMenu menu;
    ShareMenuItems::addTo(menu, {item(path("IMG_0006.JPG"))}, true, *library_, *presets_, *edits_);
    QMenu* withLook = nullptr;
    for (QAction* entry : menu.actions()) {
        // Submenus are picked out by their "With " title; plain entries have no menu.
        if (entry->menu() != nullptr && entry->text().startsWith("With ")) {
            withLook = entry->menu();
        }
    }
    ASSERT_NE(withLook, nullptr);
    const std::pair<QMenu*, QString> cases[] = {
        {&menu, "Makes 2048 px JPEG copies (GPS removed) and opens a menu of places to share them"},
        {withLook,
         "Makes 2048 px JPEG copies with the preset and each photo's edits applied (GPS removed) "
         "and opens a menu of places to share them"},
    };
    for (const auto& [owner, help] : cases) {
        // Both the plain entry and the one inside the submenu are checked against their own help
        // text.
        EXPECT_EQ(test::menuEntry(*owner, "Share as 1 JPEGs…")->toolTip(), help);
    }
}

// With one paired device in reach the copies go straight to it; with two the user picks
// one from a menu of their names, and the copies go to that one only.
TEST_F(SharingTest, NearbySharingAsksWhichDeviceWhenSeveralAreReachable) {
    test::writeJPEG(path("IMG_0004.JPG"), 400, 300);
    open(photos());
    launcher_->installed = {"kdeconnect-cli", "bluetooth-sendto"};
    const QString tool = "/usr/bin/kdeconnect-cli";

    // The tool's output gives one device per line, its id before its name; a single line sends
    // straight to that id.
    launcher_->outputs[tool] = "4f2a9 Pixel 8\n";
    share({"IMG_0004.JPG"}, "Send to Device as 1 JPEGs");
    ASSERT_TRUE(test::waitUntil([&] { return !launcher_->started.isEmpty(); }, 30'000));
    EXPECT_EQ(launcher_->started[0].mid(0, 4),
              QStringList({tool, "--device", "4f2a9", "--share"}));
    EXPECT_EQ(topLevel<QMenu>("deviceChooser"), nullptr);

    launcher_->started.clear();
    // Two devices listed, so a chooser of names appears and nothing is sent until one is picked.
    launcher_->outputs[tool] = "4f2a9 Pixel 8\n77b01 Tablet\n";
    share({"IMG_0004.JPG"}, "Send to Device as 1 JPEGs");
    QMenu* chooser = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (chooser = topLevel<QMenu>("deviceChooser")) != nullptr; }, 30'000));
    EXPECT_TRUE(launcher_->started.isEmpty()) << "nothing is sent before the user picks";
    ASSERT_NE(test::menuEntry(*chooser, "Pixel 8"), nullptr);
    test::menuEntry(*chooser, "Tablet")->trigger();
    ASSERT_EQ(launcher_->started.size(), 1);
    EXPECT_EQ(launcher_->started[0].mid(0, 4), QStringList({tool, "--device", "77b01", "--share"}));
    // Element 4, right after --share, is the path of the made copy.
    EXPECT_TRUE(launcher_->started[0][4].endsWith("/IMG_0004.jpg"));
    // Index 1, because the first share in this test already recorded an event.
    EXPECT_EQ(analytics_->properties().value(1).value("via"), "airdrop");
}

}  // namespace
}  // namespace sorvela
