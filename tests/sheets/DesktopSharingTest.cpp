#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/DesktopApplications.h"
#include "platform/DesktopSharing.h"
#include "sheets/RecordingLauncher.h"
#include "support/TestSupport.h"
#include "views/sheets/SharePicker.h"

namespace sorvela {
namespace {

using test::RecordingLauncher;

TEST(DesktopSharing, ClipboardDataLetsFileManagersPasteTheFiles) {
    const auto data = DesktopSharing::fileMimeData({"/photos/a b.jpg", "/photos/c,1.jpg"});
    EXPECT_EQ(data->urls(), QList<QUrl>({QUrl::fromLocalFile("/photos/a b.jpg"),
                                         QUrl::fromLocalFile("/photos/c,1.jpg")}));
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              "copy\nfile:///photos/a%20b.jpg\nfile:///photos/c,1.jpg");
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
}

TEST(DesktopSharing, OffersOnlyTheToolsThatAreThere) {
    RecordingLauncher launcher;
    DesktopSharing sharing(launcher);
    EXPECT_FALSE(sharing.canEmail());
    EXPECT_FALSE(sharing.email({"/a.jpg"}));
    EXPECT_TRUE(sharing.reachableDevices().isEmpty());
    EXPECT_TRUE(sharing.bluetoothSender().isEmpty());
    EXPECT_FALSE(sharing.sendNearby({"/a.jpg"}));
    EXPECT_TRUE(launcher.started.isEmpty());

    launcher.installed = {"xdg-email", "blueman-sendto"};
    EXPECT_TRUE(sharing.email({"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(launcher.started.last(),
              QStringList({"/usr/bin/xdg-email", "--attach", "/a.jpg", "--attach", "/b.jpg"}));
    EXPECT_EQ(sharing.bluetoothSender(), "/usr/bin/blueman-sendto");
}

TEST(DesktopSharing, SendsNearbyThroughAPairedDeviceElseBluetooth) {
    RecordingLauncher launcher;
    launcher.installed = {"kdeconnect-cli", "bluetooth-sendto"};
    DesktopSharing sharing(launcher);

    // No device reachable: Bluetooth takes the files.
    EXPECT_TRUE(sharing.sendNearby({"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(launcher.started,
              QList<QStringList>({{"/usr/bin/bluetooth-sendto", "/a.jpg", "/b.jpg"}}));

    launcher.started.clear();
    launcher.outputs["/usr/bin/kdeconnect-cli"] = "4f2a9 Pixel 8\n77b01 Tablet\n";
    EXPECT_EQ(sharing.reachableDevices(),
              QList<DesktopSharing::Device>({{"4f2a9", "Pixel 8"}, {"77b01", "Tablet"}}));
    EXPECT_TRUE(sharing.sendNearby({"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(launcher.started,
              QList<QStringList>(
                  {{"/usr/bin/kdeconnect-cli", "--device", "4f2a9", "--share", "/a.jpg"},
                   {"/usr/bin/kdeconnect-cli", "--device", "4f2a9", "--share", "/b.jpg"}}));
}

TEST(DesktopSharing, AsksTheFileManagerToSelectTheFiles) {
    RecordingLauncher launcher;
    launcher.installed = {"dbus-send"};
    DesktopSharing(launcher).showInFileManager({"/p/a b.jpg", "/p/c,d.jpg"});
    ASSERT_EQ(launcher.started.size(), 1);
    const QStringList call = launcher.started[0];
    EXPECT_TRUE(call.contains("org.freedesktop.FileManager1.ShowItems"));
    // The comma inside a name must not split the list.
    EXPECT_TRUE(call.contains("array:string:file:///p/a%20b.jpg,file:///p/c%2Cd.jpg"));
}

TEST(DesktopApplications, ListsTheHandlersOfEveryKindAmongTheFiles) {
    QTemporaryDir home;
    const QString apps = home.filePath("applications");
    test::writeFile(apps + "/mimeinfo.cache",
                    "[MIME Cache]\nimage/jpeg=viewer.desktop;gimp.desktop;hidden.desktop;\n"
                    "image/png=gimp.desktop;\n");
    test::writeFile(
        apps + "/viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Image Viewer\nName[de]=Bildbetrachter\n"
        "Exec=viewer %U\n");
    test::writeFile(apps + "/gimp.desktop",
                    "[Desktop Entry]\nType=Application\nName=GNU Image\\sEditor\nExec=gimp-2 %f\n");
    test::writeFile(apps + "/hidden.desktop",
                    "[Desktop Entry]\nType=Application\nName=Hidden\nExec=x %f\nNoDisplay=true\n");
    const DesktopApplications applications({apps});

    const auto forJPEG = applications.handlers({"/p/a.jpg"});
    ASSERT_EQ(forJPEG.size(), 2);
    EXPECT_EQ(forJPEG[0].name, "Image Viewer");
    EXPECT_EQ(forJPEG[1].name, "GNU Image Editor");
    const auto forBoth = applications.handlers({"/p/a.jpg", "/p/b.png"});
    ASSERT_EQ(forBoth.size(), 1);
    EXPECT_EQ(forBoth[0].id, "gimp.desktop");
    EXPECT_TRUE(applications.handlers({"/p/clip.mov"}).isEmpty());
}

TEST(DesktopApplications, FillsTheFieldCodesOfTheCommand) {
    struct Case {
        QString exec;
        QList<QStringList> lines;
    };
    const QStringList files = {"/p/a b.jpg", "/p/c.jpg"};
    const Case cases[] = {
        {"viewer %F", {{"viewer", "/p/a b.jpg", "/p/c.jpg"}}},
        {"viewer --new %U", {{"viewer", "--new", "file:///p/a%20b.jpg", "file:///p/c.jpg"}}},
        {"editor %f", {{"editor", "/p/a b.jpg"}, {"editor", "/p/c.jpg"}}},
        {"\"/opt/My App/run\" %i %c %u",
         {{"/opt/My App/run", "file:///p/a%20b.jpg"}, {"/opt/My App/run", "file:///p/c.jpg"}}},
        {"tool --level=100%% %F", {{"tool", "--level=100%", "/p/a b.jpg", "/p/c.jpg"}}},
        {"launcher", {{"launcher"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopApplications::commandLines(c.exec, files), c.lines)
            << c.exec.toStdString();
    }
}

TEST(SharePicker, OffersTheInstalledToolsInOrder) {
    test::LauncherGuard launcher;
    const auto titles = [] {
        QMenu menu;
        SharePicker::addEntries(menu, {"/p/a.jpg"});
        QStringList result;
        for (QAction* action : menu.actions()) {
            result.append(action->text());
        }
        return result;
    };
    EXPECT_EQ(titles(), QStringList({"Copy", "Show in File Manager"}));

    launcher->installed = {"xdg-email", "kdeconnect-cli", "bluetooth-sendto"};
    launcher->outputs["/usr/bin/kdeconnect-cli"] = "4f2a9 Pixel 8\n";
    EXPECT_EQ(titles(), QStringList({"Copy", "Email…", "Send to Device", "Send via Bluetooth…",
                                     "Show in File Manager"}));
}

}  // namespace
}  // namespace sorvela
