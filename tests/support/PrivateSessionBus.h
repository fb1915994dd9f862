#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace sorvela::test {

// A D-Bus session bus of the test's own, with no services on it and none it may start:
// what the app asks of the desktop over the session bus finds nobody unless the test puts
// a service there. While it lives, DBUS_SESSION_BUS_ADDRESS leads to it, so the tools the
// app starts (dbus-send) reach it. Check `skipReason()`.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the bus runs.
    QString skipReason() const { return skipReason_; }

    // Puts a file manager on the bus that answers org.freedesktop.FileManager1.ShowItems
    // and records the URIs of each call; false when it cannot be registered.
    bool addFileManager();
    // The URIs of each ShowItems call the file manager answered, in order.
    QList<QStringList> shownItems() const;

private:
    class FileManager;

    QTemporaryDir folder_;
    QProcess daemon_;
    QByteArray previousAddress_;
    bool hadAddress_ = false;
    QString skipReason_;
    std::unique_ptr<FileManager> fileManager_;
    std::unique_ptr<QDBusConnection> connection_;
};

}  // namespace sorvela::test
