#pragma once

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace sorvela {

class ProcessLauncher;

// The ways a Linux desktop offers to hand files to someone or something else: the
// clipboard (for pasting into a file manager), the mail composer, a phone paired through
// KDE Connect, the desktop's Bluetooth sender and the file manager. Each tool is looked up
// when it is offered; a missing one is simply not offered.
class DesktopSharing {
public:
    // A phone or computer paired through KDE Connect that can be reached now.
    struct Device {
        QString id;
        QString name;
        bool operator==(const Device&) const = default;
    };

    explicit DesktopSharing(ProcessLauncher& launcher);

    // The clipboard contents that let file managers paste the files: their URI list and
    // GNOME's copied-files list (which Nautilus, Nemo, Caja and Thunar read).
    static std::unique_ptr<QMimeData> fileMimeData(const QStringList& paths);
    static void copyToClipboard(const QStringList& paths);

    bool canEmail() const;
    // Opens a new mail with the files attached.
    bool email(const QStringList& paths);

    // Asks KDE Connect in the background which paired devices are reachable, and calls
    // `answered` on this thread with them (none when it is not installed or does not
    // answer in time). Nothing waits for it but a nearby share, after its copies.
    void askReachableDevices(std::function<void(const QList<Device>& devices)> answered);
    // The devices in what `kdeconnect-cli --list-available --id-name-only` printed.
    static QList<Device> parseDevices(const QByteArray& listing);
    bool sendToDevice(const Device& device, const QStringList& paths);

    // The desktop's Bluetooth file sender; empty when none is installed.
    QString bluetoothSender() const;
    bool sendViaBluetooth(const QStringList& paths);

    // Opens the file manager with the files selected; where no file manager answers the
    // freedesktop.org request, opens the folder of the first file. Calls `finished` on
    // this thread with whether either was done; nothing happens without files. Nothing
    // waits for the answer, and the launcher must stay until it has come.
    void showInFileManager(const QStringList& paths,
                           std::function<void(bool shown)> finished = [](bool) {});

    static constexpr int deviceQueryTimeoutMs = 5000;
    // A file manager started by the request answers once its window is up; one that has
    // not answered by then is taken to have failed, and the folder is opened instead.
    static constexpr int fileManagerReplyTimeoutMs = 10000;

private:
    QString find(const QString& name) const;

    ProcessLauncher& launcher_;
};

}  // namespace sorvela
