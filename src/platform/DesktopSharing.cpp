/*
 * Hands files to other programs through external tools, looked up by name through the
 * ProcessLauncher at each call, so a missing tool gives a false result or an empty answer instead
 * of an error. Clipboard data is built in-process; mail, KDE Connect shares and Bluetooth are
 * started detached, while the device query and the file manager request run in the background and
 * answer through callbacks. Showing files falls back from the D-Bus ShowItems call to opening the
 * first file's folder.
 */
#include "platform/DesktopSharing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "platform/FileBrowser.h"
#include "platform/ProcessLauncher.h"

namespace sorvela {

namespace {

const QString kdeConnect = QStringLiteral("kdeconnect-cli");
const QString mailComposer = QStringLiteral("xdg-email");
const QString dbusSend = QStringLiteral("dbus-send");
// GNOME's sender first, then Blueman's; both take the files as arguments.
const QStringList bluetoothSenders = {QStringLiteral("bluetooth-sendto"),
                                      QStringLiteral("blueman-sendto")};

QList<QUrl> fileURLs(const QStringList& paths) {
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

}  // namespace

DesktopSharing::DesktopSharing(ProcessLauncher& launcher) : launcher_(launcher) {}

QString DesktopSharing::find(const QString& name) const {
    return launcher_.findExecutable(name);
}

std::unique_ptr<QMimeData> DesktopSharing::fileMimeData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    const QList<QUrl> urls = fileURLs(paths);
    data->setUrls(urls);
    QByteArray copied = "copy";
    for (const QUrl& url : urls) {
        copied += '\n' + url.toEncoded();
    }
    data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    // Plain text gets the paths one per line, for targets that take only text.
    data->setText(paths.join(u'\n'));
    return data;
}

void DesktopSharing::copyToClipboard(const QStringList& paths) {
    // The clipboard takes ownership of the data, hence the release.
    QGuiApplication::clipboard()->setMimeData(fileMimeData(paths).release());
}

bool DesktopSharing::canEmail() const {
    return !find(mailComposer).isEmpty();
}

bool DesktopSharing::email(const QStringList& paths) {
    const QString program = find(mailComposer);
    if (program.isEmpty()) {
        return false;
    }
    QStringList arguments;
    // Each file goes after its own --attach flag.
    for (const QString& path : paths) {
        arguments << QStringLiteral("--attach") << path;
    }
    return launcher_.startDetached(program, arguments);
}

void DesktopSharing::askReachableDevices(
    std::function<void(const QList<Device>& devices)> answered) {
    const QString program = find(kdeConnect);
    // Without the tool the callback runs at once, before this method returns.
    if (program.isEmpty()) {
        answered({});
        return;
    }
    launcher_.output(program,
                     {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")},
                     deviceQueryTimeoutMs, [answered = std::move(answered)](const QByteArray& listing) {
                         answered(parseDevices(listing));
                     });
}

QList<DesktopSharing::Device> DesktopSharing::parseDevices(const QByteArray& listing) {
    // One line per device: its id, a blank and its name.
    QList<Device> devices;
    for (const QByteArray& line : listing.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // For example "a1b2 My Phone" gives id "a1b2" and name "My Phone"; a line with no blank
        // serves as both.
        const qsizetype blank = text.indexOf(u' ');
        if (blank < 0) {
            devices.append({text, text});
        } else {
            devices.append({text.left(blank), text.mid(blank + 1).trimmed()});
        }
    }
    return devices;
}

bool DesktopSharing::sendToDevice(const Device& device, const QStringList& paths) {
    const QString program = find(kdeConnect);
    if (program.isEmpty()) {
        return false;
    }
    // One share per file: older versions of the tool take a single path per call.
    bool started = !paths.isEmpty();
    // Each share is started even after an earlier failure; the result is false with no paths or
    // when any start failed.
    for (const QString& path : paths) {
        started = launcher_.startDetached(program, {QStringLiteral("--device"), device.id,
                                                    QStringLiteral("--share"), path}) &&
                  started;
    }
    return started;
}

QString DesktopSharing::bluetoothSender() const {
    // The first tool found, in list order, is used.
    for (const QString& name : bluetoothSenders) {
        if (QString program = find(name); !program.isEmpty()) {
            return program;
        }
    }
    return {};
}

bool DesktopSharing::sendViaBluetooth(const QStringList& paths) {
    const QString program = bluetoothSender();
    return !program.isEmpty() && launcher_.startDetached(program, paths);
}

void DesktopSharing::showInFileManager(const QStringList& paths,
                                       std::function<void(bool shown)> finished) {
    if (paths.isEmpty()) {
        // With no paths, finished is never called.
        return;
    }
    const QString fallback = paths.first();
    const QString program = find(dbusSend);
    if (program.isEmpty()) {
        FileBrowser::open(fallback, launcher_, std::move(finished));
        return;
    }
    // dbus-send separates array items by commas, so commas inside a URI are encoded.
    QStringList uris;
    for (const QUrl& url : fileURLs(paths)) {
        uris.append(QString::fromLatin1(url.toEncoded()).replace(u',', QStringLiteral("%2C")));
    }
    // ShowItems takes the URI array and a startup id, sent here as an empty string; the reply
    // timeout bounds how long dbus-send waits.
    const QStringList arguments = {
        QStringLiteral("--session"),
        QStringLiteral("--print-reply"),
        QStringLiteral("--reply-timeout=%1").arg(fileManagerReplyTimeoutMs),
        QStringLiteral("--dest=org.freedesktop.FileManager1"),
        QStringLiteral("--type=method_call"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
        QStringLiteral("array:string:") + uris.join(u','),
        QStringLiteral("string:"),
    };
    launcher_.run(program, arguments,
                  [&launcher = launcher_, fallback, finished = std::move(finished)](bool succeeded) {
                      if (succeeded) {
                          finished(true);
                      } else {
                          FileBrowser::open(fallback, launcher, finished);
                      }
                  });
}

}  // namespace sorvela
