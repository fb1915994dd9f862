#include "support/PrivateSoundServer.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtEndian>

#include "support/TestSupport.h"

namespace sorvela::test {

PrivateSoundServer::PrivateSoundServer()
    : previousServer_(qgetenv("PULSE_SERVER")),
      hadServer_(qEnvironmentVariableIsSet("PULSE_SERVER")) {
    const QString server = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString recorder = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (server.isEmpty() || recorder.isEmpty()) {
        skipReason_ = QStringLiteral("pulseaudio or parec is not installed");
        return;
    }
    // Its settings, cookie and runtime files stay in the test's folder, away from any
    // server of the machine's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.path());
    const QString socket = folder_.filePath(QStringLiteral("native"));
    server_.setProcessEnvironment(environment);
    server_.setProgram(server);
    server_.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                          "module-null-sink sink_name=nothing format=s16le channels=2 rate=" +
                              QString::number(recordedRate),
                          "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    server_.start();
    if (!waitUntil([&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; },
                   10000) ||
        !QFile::exists(socket)) {
        skipReason_ = QStringLiteral("pulseaudio did not start: ") +
                      QString::fromLocal8Bit(server_.readAllStandardError());
        return;
    }
    const QByteArray address = "unix:" + QFile::encodeName(socket);
    qputenv("PULSE_SERVER", address);
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(address));
    recorder_.setProcessEnvironment(environment);
    recorder_.setProgram(recorder);
    recorder_.setArguments({"--device=nothing.monitor", "--raw", "--format=s16le", "--channels=1",
                            "--rate=" + QString::number(recordedRate), "--latency-msec=10"});
    recorder_.start();
    if (!recorder_.waitForStarted()) {
        skipReason_ = QStringLiteral("parec did not start");
    }
}

PrivateSoundServer::~PrivateSoundServer() {
    for (QProcess* process : {&recorder_, &server_}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
    if (hadServer_) {
        qputenv("PULSE_SERVER", previousServer_);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

const std::vector<float>& PrivateSoundServer::recorded() {
    pending_ += recorder_.readAllStandardOutput();
    qsizetype at = 0;
    for (; at + 2 <= pending_.size(); at += 2) {
        recorded_.push_back(qFromLittleEndian<qint16>(pending_.constData() + at) / 32768.0f);
    }
    pending_.remove(0, at);
    return recorded_;
}

}  // namespace sorvela::test
