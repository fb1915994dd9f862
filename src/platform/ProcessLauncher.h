#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace sorvela {

// Starts the desktop's helper programs (mail composer, device and Bluetooth senders, file
// manager). None of them is needed to build or run the app: each is looked up when it is
// about to be offered. Tests install a launcher that records instead of starting anything.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // The program's full path when it is installed on the search path; empty otherwise.
    virtual QString findExecutable(const QString& name) const;
    // Starts the program without waiting for it; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments);
    // Starts the program and calls `finished` on this thread with whether it ran and ended
    // with exit code 0.
    virtual void run(const QString& program, const QStringList& arguments,
                     std::function<void(bool succeeded)> finished);
    // Runs the program in the background and calls `finished` on this thread with what it
    // printed; with nothing when it could not be run, failed or took longer than
    // `timeoutMs` (it is then stopped). Nothing waits for it.
    virtual void output(const QString& program, const QStringList& arguments, int timeoutMs,
                        std::function<void(const QByteArray& printed)> finished);

    // The launcher the app uses.
    static ProcessLauncher& shared();
    static void setShared(std::shared_ptr<ProcessLauncher> launcher);
};

}  // namespace sorvela
