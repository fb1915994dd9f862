/*
 * Runs pulseaudio and parec as spawned children whose home, runtime and configuration folders lie
 * in a temporary folder. It waits for the server's socket, points PULSE_SERVER at it and records
 * the null sink's monitor into a raw file there. recorded() reads that file as it grows, turning
 * its 16-bit samples into floats. The destructor stops the recorder, then the server, and restores
 * PULSE_SERVER.
 */
#include "support/PrivateSoundServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <signal.h>
#include <sys/wait.h>

namespace sorvela::test {

// The previous value and whether it was set are kept for the destructor to restore.
PrivateSoundServer::PrivateSoundServer(DeviceStart start)
    : previousServer_(qgetenv("PULSE_SERVER")),
      hadServer_(qEnvironmentVariableIsSet("PULSE_SERVER")) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (server.isEmpty() || recorder.isEmpty()) {
        skipReason_ = QStringLiteral("pulseaudio or parec is not installed");
        return;
    }
    // Its settings, cookie and runtime files stay in the test's folder, away from any
    // server of the machine's own. Both programs are spawned, not run by QProcess, which
    // would hide the test's own locks from ThreadSanitizer (see startProgram).
    const QStringList environment{
        QStringLiteral("env"), "HOME=" + folder_.path(), "XDG_RUNTIME_DIR=" + folder_.path(),
        "XDG_CONFIG_HOME=" + folder_.path()};
    const QString socket = folder_.filePath(QStringLiteral("native"));
    // -n loads no default script, so the server has only the two modules given here. An exit idle
    // time of -1 keeps it running with no clients. Anonymous authentication lets clients connect
    // without a cookie.
    server_ = startProgram(
        environment +
        QStringList{server, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                    "-L",
                    "module-null-sink sink_name=nothing format=s16le channels=2 rate=" +
                        QString::number(recordedRate),
                    "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    // Reaps the server without blocking. Once it has exited, server_ becomes -1, so the destructor
    // never signals a pid that was already reaped.
    const auto serverEnded = [this] {
        if (server_ > 0 && ::waitpid(server_, nullptr, WNOHANG) == server_) {
            server_ = -1;
        }
        return server_ < 0;
    };
    // The socket file's appearance marks a server ready to accept clients; a server that ends
    // first stops the wait early.
    if (!waitUntil([&] { return QFile::exists(socket) || serverEnded(); }, 10000) ||
        !QFile::exists(socket)) {
        skipReason_ = QStringLiteral("pulseaudio did not start");
        return;
    }
    const QByteArray address = "unix:" + QFile::encodeName(socket);
    qputenv("PULSE_SERVER", address);
    recording_.setFileName(folder_.filePath(QStringLiteral("recorded.raw")));
    // A recorder asking for little latency keeps the sink running in small blocks.
    QStringList recording{"PULSE_SERVER=" + QString::fromLocal8Bit(address), recorder,
                          "--device=nothing.monitor", "--raw", "--format=s16le", "--channels=1",
                          "--rate=" + QString::number(recordedRate), recording_.fileName()};
    // Inserted just before the output file name, which stays the last argument.
    if (start == DeviceStart::prompt) {
        recording.insert(recording.size() - 1, QStringLiteral("--latency-msec=10"));
    }
    recorder_ = startProgram(environment + recording);
    // The file's appearance shows that parec has begun writing; recording_ then reads it while
    // parec keeps appending.
    if (recorder_ < 0 ||
        !waitUntil([&] { return recording_.exists(); }, 10000) ||
        !recording_.open(QIODevice::ReadOnly)) {
        skipReason_ = QStringLiteral("parec did not start");
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    // Each child gets SIGTERM and up to 5 seconds to end before it is killed; the recorder goes
    // before the server it records from.
    for (const pid_t process : {recorder_, server_}) {
        if (process > 0) {
            ::kill(process, SIGTERM);
            if (!waitForChild(process, std::chrono::seconds(5))) {
                killChild(process);
            }
        }
    }
    if (hadServer_) {
        qputenv("PULSE_SERVER", previousServer_);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

// Takes only the bytes written since the last call. An odd trailing byte waits in pending_ for its
// pair: 5 new bytes give two samples and keep one byte. A sample of 16384 becomes 0.5 and -32768
// becomes -1.0.
const std::vector<float>& PrivateSoundServer::recorded() {
    pending_ += recording_.readAll();
    qsizetype at = 0;
    for (; at + 2 <= pending_.size(); at += 2) {
        recorded_.push_back(qFromLittleEndian<qint16>(pending_.constData() + at) / 32768.0f);
    }
    pending_.remove(0, at);
    return recorded_;
}

}  // namespace sorvela::test
