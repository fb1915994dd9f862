#include "platform/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace sorvela {

namespace {
std::mutex launcherMutex;
std::shared_ptr<ProcessLauncher> sharedLauncher;
}  // namespace

QString ProcessLauncher::findExecutable(const QString& name) const {
    return QStandardPaths::findExecutable(name);
}

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

void ProcessLauncher::run(const QString& program, const QStringList& arguments,
                          std::function<void(bool succeeded)> finished) {
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, finished](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         finished(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finished](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             finished(false);
                         }
                     });
    process->start(program, arguments);
}

QByteArray ProcessLauncher::output(const QString& program, const QStringList& arguments,
                                   int timeoutMs) {
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

ProcessLauncher& ProcessLauncher::shared() {
    std::lock_guard lock(launcherMutex);
    if (!sharedLauncher) {
        sharedLauncher = std::make_shared<ProcessLauncher>();
    }
    return *sharedLauncher;
}

void ProcessLauncher::setShared(std::shared_ptr<ProcessLauncher> launcher) {
    std::lock_guard lock(launcherMutex);
    sharedLauncher = std::move(launcher);
}

}  // namespace sorvela
