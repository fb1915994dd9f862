/*
 * Implements the launcher with QProcess and QStandardPaths, and keeps one process-wide instance
 * behind a mutex that setShared can replace. run and output each create a QProcess parented to the
 * application object, and each deletes that process later from its own signal handlers once an
 * outcome is known. output also arms a single-shot timer, and it sends finishing, failure to start
 * and timeout through one shared callback that fires at most once.
 */
#include "platform/ProcessLauncher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <mutex>
#include <utility>

namespace sorvela {

namespace {
// Guards sharedLauncher so that shared() and setShared() do not race.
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
    // Parented to the application object, so a process whose signals never arrive is still deleted
    // with it; the handlers below call deleteLater as soon as the outcome is known.
    auto* process = new QProcess(QCoreApplication::instance());
    // Both streams go to the null device, so none of the program's output is buffered in this
    // process.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The process is the context object, so the handler runs on the process's thread and is
    // dropped when the process is deleted.
    QObject::connect(process, &QProcess::finished, process,
                     [process, finished](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         finished(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finished](QProcess::ProcessError error) {
                         // Only a failure to start ends the run here; a crash is followed by
                         // finished, which reports it with CrashExit.
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             finished(false);
                         }
                     });
    process->start(program, arguments);
}

void ProcessLauncher::output(const QString& program, const QStringList& arguments, int timeoutMs,
                             std::function<void(const QByteArray& printed)> finished) {
    auto* process = new QProcess(QCoreApplication::instance());
    // Only standard output is read; standard error is discarded so it cannot mix into the result.
    process->setStandardErrorFile(QProcess::nullDevice());
    // Called once, whichever of ending, failing to start or running too long comes first.
    auto end = [process, finished = std::move(finished)](const QByteArray& printed) mutable {
        // Guards against a second outcome that arrives before the disconnect or the deletion below
        // takes effect.
        if (!finished) {
            return;
        }
        // The callback is cleared before it is called, so a reentrant outcome during the call
        // finds it empty.
        auto call = std::exchange(finished, nullptr);
        // Drops the process's signal connections, so a later finished or errorOccurred does not
        // reach the handlers. One example is the finished signal that kill() causes.
        process->disconnect();
        process->deleteLater();
        call(printed);
    };
    // All three handlers share this one copy of end, so clearing its callback is seen by each of
    // them; a separate copy in each lambda would call back once per outcome.
    auto shared = std::make_shared<decltype(end)>(std::move(end));
    QObject::connect(process, &QProcess::finished, process,
                     [process, shared](int exitCode, QProcess::ExitStatus status) {
                         // The output of a failed or crashed run is discarded, so the caller gets
                         // the same empty array as when nothing ran.
                         const bool succeeded = status == QProcess::NormalExit && exitCode == 0;
                         (*shared)(succeeded ? process->readAllStandardOutput() : QByteArray());
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [shared](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             (*shared)({});
                         }
                     });
    // With the process as context, the timer is dropped once an earlier outcome has deleted the
    // process.
    QTimer::singleShot(timeoutMs, process, [process, shared] {
        process->kill();
        (*shared)({});
    });
    // ReadOnly opens no write channel to the program's standard input.
    process->start(program, arguments, QIODevice::ReadOnly);
}

ProcessLauncher& ProcessLauncher::shared() {
    std::lock_guard lock(launcherMutex);
    // Created lazily when no launcher has been set; setShared(nullptr) leads back to a fresh
    // default here.
    if (!sharedLauncher) {
        sharedLauncher = std::make_shared<ProcessLauncher>();
    }
    // The reference stays valid only while sharedLauncher holds this object; a later setShared()
    // releases it unless another shared_ptr keeps it.
    return *sharedLauncher;
}

void ProcessLauncher::setShared(std::shared_ptr<ProcessLauncher> launcher) {
    std::lock_guard lock(launcherMutex);
    sharedLauncher = std::move(launcher);
}

}  // namespace sorvela
