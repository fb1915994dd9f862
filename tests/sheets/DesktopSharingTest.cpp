/*
 * Tests the desktop integration used for sharing photos: clipboard data for file managers, mail
 * and Bluetooth tools, sending through kdeconnect-cli, showing files in the file manager over
 * D-Bus with an xdg-open fallback, and listing the applications that open a file kind. Most tests
 * use RecordingLauncher. Its installed list decides which tools are found under /usr/bin, its
 * outputs give a tool's stdout, and its started list records each command line. The others run
 * real processes: a shell script on a prepended PATH, or a private session bus with its own search
 * path, skipping when these cannot be set up.
 */
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

#include "platform/DesktopApplications.h"
#include "platform/DesktopSharing.h"
#include "platform/ProcessLauncher.h"
#include "sheets/RecordingLauncher.h"
#include "support/OwnSearchPath.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "views/sheets/SharePicker.h"

namespace sorvela {
namespace {

using test::RecordingLauncher;

TEST(DesktopSharing, ClipboardDataLetsFileManagersPasteTheFiles) {
    // The gnome format lists "copy", then one percent-encoded URL per line; the space becomes %20
    // while the comma stays as it is.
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
    // With nothing installed, every action reports failure and nothing is launched.
    EXPECT_FALSE(sharing.canEmail());
    EXPECT_FALSE(sharing.email({"/a.jpg"}));
    std::optional<QList<DesktopSharing::Device>> devices;
    // With the recording launcher the callback has already run by the time askReachableDevices
    // returns, giving an empty list.
    sharing.askReachableDevices([&](const QList<DesktopSharing::Device>& found) { devices = found; });
    EXPECT_EQ(devices, QList<DesktopSharing::Device>());
    EXPECT_TRUE(sharing.bluetoothSender().isEmpty());
    EXPECT_FALSE(sharing.sendViaBluetooth({"/a.jpg"}));
    EXPECT_TRUE(launcher.started.isEmpty());

    launcher.installed = {"xdg-email", "blueman-sendto"};
    // Each file becomes its own --attach pair.
    EXPECT_TRUE(sharing.email({"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(launcher.started.last(),
              QStringList({"/usr/bin/xdg-email", "--attach", "/a.jpg", "--attach", "/b.jpg"}));
    EXPECT_EQ(sharing.bluetoothSender(), "/usr/bin/blueman-sendto");
}

TEST(DesktopSharing, ReadsTheReachableDevicesAndSendsEachFileToOne) {
    RecordingLauncher launcher;
    launcher.installed = {"kdeconnect-cli"};
    DesktopSharing sharing(launcher);
    // Each line is an id, then a name. The blank line is skipped, and a line of one word serves as
    // both id and name.
    launcher.outputs["/usr/bin/kdeconnect-cli"] = "4f2a9 Pixel 8\n\n77b01 Tablet\nlonely\n";
    QList<DesktopSharing::Device> devices;
    sharing.askReachableDevices([&](const QList<DesktopSharing::Device>& found) { devices = found; });
    EXPECT_EQ(devices, QList<DesktopSharing::Device>(
                           {{"4f2a9", "Pixel 8"}, {"77b01", "Tablet"}, {"lonely", "lonely"}}));
    // One kdeconnect-cli process runs per file, each for the chosen device's id.
    EXPECT_TRUE(sharing.sendToDevice(devices[1], {"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(launcher.started,
              QList<QStringList>(
                  {{"/usr/bin/kdeconnect-cli", "--device", "77b01", "--share", "/a.jpg"},
                   {"/usr/bin/kdeconnect-cli", "--device", "77b01", "--share", "/b.jpg"}}));
}

// Opening the menu never waits for KDE Connect: the devices known so far show at once, and
// the answer, when it comes, fills the open menu. A real tool that answers only when the
// test lets it.
TEST(SharePicker, ShowsTheDevicesKnownAndFollowsTheAnswer) {
    QTemporaryDir bin;
    const QString gate = bin.filePath("gate");
    const QString tool = bin.filePath("kdeconnect-cli");
    // The script loops until the gate file exists and only then prints one device, so the device
    // query cannot finish before the test allows it.
    test::writeFile(tool, QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\n"
                                         "echo 'e51c0 Gate Phone'\n")
                              .arg(gate)
                              .toUtf8());
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The script's folder goes first on PATH so it is found before any installed tool; the old
    // PATH is restored at the end.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);
    // A real process launcher is made shared, so SharePicker runs the script.
    ProcessLauncher::setShared(std::make_shared<ProcessLauncher>());

    QMenu menu;
    SharePicker::addEntries(menu, {"/p/a.jpg"});
    // Collects the entries of every visible submenu, the device list among them.
    auto deviceNames = [&] {
        QStringList names;
        for (QAction* action : menu.actions()) {
            if (action->menu() != nullptr && action->isVisible()) {
                for (QAction* device : action->menu()->actions()) {
                    names.append(device->text());
                }
            }
        }
        return names;
    };
    // Read before the gate opens: if addEntries had waited for the tool it would never have
    // returned, and the device cannot be there yet.
    const bool answeredBeforeAsked = deviceNames().contains("Gate Phone");
    // Opening the gate lets the script print its device and exit.
    test::writeFile(gate, "open");
    EXPECT_FALSE(answeredBeforeAsked) << "the menu waited for the tool";
    // The late answer has to appear in the menu that was already built.
    EXPECT_TRUE(test::waitUntil([&] { return deviceNames().contains("Gate Phone"); }))
        << deviceNames().join(", ").toStdString();
    qputenv("PATH", path);
}

TEST(DesktopSharing, AsksTheFileManagerToSelectTheFiles) {
    RecordingLauncher launcher;
    launcher.installed = {"dbus-send"};
    // dbus-send is the only tool installed; one call covers both files.
    DesktopSharing(launcher).showInFileManager({"/p/a b.jpg", "/p/c,d.jpg"});
    ASSERT_EQ(launcher.started.size(), 1);
    const QStringList call = launcher.started[0];
    EXPECT_TRUE(call.contains("org.freedesktop.FileManager1.ShowItems"));
    // The comma inside a name must not split the list.
    EXPECT_TRUE(call.contains("array:string:file:///p/a%20b.jpg,file:///p/c%2Cd.jpg"));
}

// Whether anything could be shown, as the desktop answers: the file manager over the
// session bus, else xdg-open on the folder, judged by its exit status, else nothing.
TEST(DesktopSharing, SaysWhetherAFileManagerShowedTheFiles) {
    struct Case {
        const char* name;
        bool fileManager;
        // The body of the xdg-open script on the path; none when it is not installed.
        const char* xdgOpen;
        bool shown;
    };
    const Case cases[] = {
        {"a file manager on the bus", true, nullptr, true},
        {"nothing to open a folder", false, nullptr, false},
        {"xdg-open finds no handler for folders", false, "echo \"$1\" >\"$0.called\"\nexit 3\n",
         false},
        {"xdg-open opens the folder", false, "echo \"$1\" >\"$0.called\"\n", true},
    };
    // The photo's name holds a comma, so its URI on the bus must read a%2Cb.jpg.
    QTemporaryDir folder;
    const QString photo = folder.filePath("a,b.jpg");
    test::writeFile(photo, "jpeg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh private bus and search path, so scripts and registered file
        // managers do not carry over between cases.
        test::PrivateSessionBus bus;
        test::OwnSearchPath path({"dbus-send"});
        if (!bus.skipReason().isEmpty() || !path.skipReason().isEmpty()) {
            GTEST_SKIP() << (bus.skipReason() + path.skipReason()).toStdString();
        }
        if (c.fileManager) {
            // Registers a file manager on the private bus; bus.shownItems() later returns what it
            // was asked to show.
            ASSERT_TRUE(bus.addFileManager());
        }
        if (c.xdgOpen != nullptr) {
            // The script writes its first argument to a file named after itself plus .called; the
            // exit 3 variant reports failure.
            path.addScript("xdg-open", c.xdgOpen);
        }
        ProcessLauncher launcher;
        std::optional<bool> shown;
        DesktopSharing(launcher).showInFileManager({photo}, [&](bool answer) { shown = answer; });
        // The answer comes only through the callback, after the bus call and any fallback; it is
        // awaited for up to 20 s.
        ASSERT_TRUE(test::waitUntil([&] { return shown.has_value(); }, 20000));
        EXPECT_EQ(*shown, c.shown);
        const QString uri = QUrl::fromLocalFile(folder.path()).toEncoded() + "/a%2Cb.jpg";
        EXPECT_EQ(bus.shownItems(), c.fileManager ? QList<QStringList>{{uri}} : QList<QStringList>());
        // xdg-open is given the folder, and only when the file manager did not answer.
        const QString called = launcher.findExecutable("xdg-open") + ".called";
        EXPECT_EQ(QFile::exists(called), c.xdgOpen != nullptr);
        if (c.xdgOpen != nullptr) {
            // The fallback is given the folder, not the file.
            EXPECT_EQ(test::readFile(called).trimmed(), folder.path().toUtf8());
        }
    }
}

TEST(DesktopApplications, ListsTheHandlersOfEveryKindAmongTheFiles) {
    QTemporaryDir home;
    const QString apps = home.filePath("applications");
    // The cache maps each MIME type to desktop entry ids in preference order.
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
    // For several files, only handlers listed for every kind remain; the viewer handles JPEG only,
    // so gimp is left.
    const auto forBoth = applications.handlers({"/p/a.jpg", "/p/b.png"});
    ASSERT_EQ(forBoth.size(), 1);
    EXPECT_EQ(forBoth[0].id, "gimp.desktop");
    // The cache has no line for the video's type, so there is no handler.
    EXPECT_TRUE(applications.handlers({"/p/clip.mov"}).isEmpty());
}

TEST(DesktopApplications, FillsTheFieldCodesOfTheCommand) {
    struct Case {
        QString exec;
        QList<QStringList> lines;
    };
    const QStringList files = {"/p/a b.jpg", "/p/c.jpg"};
    // %F and %U put all files on one line, as paths or as URLs, while %f and %u give one line per
    // file. %i and %c expand to nothing here, %% becomes a literal percent sign, and a quoted
    // program keeps its space. Without a field code the command runs once with no files, and an
    // empty Exec gives no lines.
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
    // The guard's launcher has installed and outputs lists, which decide the entries added below.
    test::LauncherGuard launcher;
    const auto titles = [] {
        QMenu menu;
        SharePicker::addEntries(menu, {"/p/a.jpg"});
        QStringList result;
        for (QAction* action : menu.actions()) {
            if (action->isVisible()) {
                result.append(action->text());
            }
        }
        return result;
    };
    // Copy and Show in File Manager appear even with no tools installed.
    EXPECT_EQ(titles(), QStringList({"Copy", "Show in File Manager"}));

    launcher->installed = {"xdg-email", "kdeconnect-cli", "bluetooth-sendto"};
    launcher->outputs["/usr/bin/kdeconnect-cli"] = "4f2a9 Pixel 8\n";
    // Send to Device appears because kdeconnect-cli reports a device, and bluetooth-sendto brings
    // in Send via Bluetooth….
    EXPECT_EQ(titles(), QStringList({"Copy", "Email…", "Send to Device", "Send via Bluetooth…",
                                     "Show in File Manager"}));
}

}  // namespace
}  // namespace sorvela
