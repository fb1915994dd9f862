/*
 * Starts a dbus-daemon of the test's own from a configuration written into a temporary folder,
 * points DBUS_SESSION_BUS_ADDRESS at the address it prints, and opens a named connection to it.
 * Any failure on the way leaves a skip reason instead. addFileManager registers a virtual object
 * on that connection, and shownItems hands back what it recorded. The destructor undoes the steps
 * in reverse: object, connection, daemon, then the environment variable as it was.
 */
#include "support/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStandardPaths>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

// The name QDBusConnection files the connection under, so the destructor can disconnect it by the
// same name.
const QString connectionName = QStringLiteral("sorvela-private-session-bus");

// A bus that starts no services: the machine's own service files (a file manager that
// the bus would start on demand) stay out of the test.
const char* const busConfiguration = R"(<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

// Answers one call and records it; for anything else it returns false and leaves the message to
// Qt.
class PrivateSessionBus::FileManager : public QDBusVirtualObject {
public:
    QList<QStringList> shown;

    QString introspect(const QString&) const override { return {}; }
    // The call must match the interface and the member and carry at least one argument. Only the
    // first argument is kept, read as a string list; an empty reply lets the caller's call
    // complete.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != u"org.freedesktop.FileManager1" ||
            message.member() != u"ShowItems" || message.arguments().isEmpty()) {
            return false;
        }
        shown.append(message.arguments().constFirst().toStringList());
        connection.send(message.createReply());
        return true;
    }
};

// Both the old value and whether it was set at all are taken before the constructor touches
// anything, so the destructor can restore a set-but-empty address too.
PrivateSessionBus::PrivateSessionBus()
    : previousAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
      hadAddress_(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
        skipReason_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    const QString configuration = folder_.filePath(QStringLiteral("session.conf"));
    // %1 in the listen address becomes the temporary folder, so the daemon's socket lives there
    // and goes with it.
    writeFile(configuration, QString::fromLatin1(busConfiguration).arg(folder_.path()).toUtf8());
    daemon_.setProgram(program);
    // --nofork keeps the daemon a direct child that daemon_ can kill, and --print-address writes
    // the bus address as one line on stdout, which is how the constructor learns it.
    daemon_.setArguments({QStringLiteral("--config-file=") + configuration,
                          QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    daemon_.start();
    // Waits (scaled) for either a line or the daemon's exit. The second canReadLine check tells
    // the two apart, so a daemon that quits without printing gives its stderr as the skip reason.
    if (!waitUntil([this] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                   10000) ||
        !daemon_.canReadLine()) {
        skipReason_ = QStringLiteral("dbus-daemon did not start: ") +
                      QString::fromLocal8Bit(daemon_.readAllStandardError());
        return;
    }
    const QByteArray address = daemon_.readLine().trimmed();
    // Set before connecting, so programs the app starts from now on inherit it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromLatin1(address), connectionName));
    if (!connection_->isConnected()) {
        skipReason_ = QStringLiteral("cannot connect to the test's own bus");
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // connection_ is null when the constructor gave up early. The object is unregistered while
    // fileManager_, which the connection points to, still exists.
    if (connection_ != nullptr) {
        connection_->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        // The daemon was started with --nofork, so it is killed directly and then reaped.
        daemon_.kill();
        daemon_.waitForFinished();
    }
    if (hadAddress_) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_);
    } else {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Both the object path and the well-known name must be taken for true.
bool PrivateSessionBus::addFileManager() {
    if (connection_ == nullptr || !connection_->isConnected()) {
        return false;
    }
    fileManager_ = std::make_unique<FileManager>();
    return connection_->registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                              fileManager_.get()) &&
           connection_->registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

// An empty list until addFileManager has been called.
QList<QStringList> PrivateSessionBus::shownItems() const {
    return fileManager_ != nullptr ? fileManager_->shown : QList<QStringList>();
}

}  // namespace sorvela::test
