#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include "platform/ProcessLauncher.h"

namespace sorvela::test {

// A process launcher that pretends the named tools are installed, answers queries with
// canned output and records every start instead of running anything.
class RecordingLauncher : public ProcessLauncher {
public:
    QStringList installed;
    QHash<QString, QByteArray> outputs;  // by program path
    QList<QStringList> started;          // program followed by its arguments

    QString findExecutable(const QString& name) const override {
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    }
    bool startDetached(const QString& program, const QStringList& arguments) override {
        started.append(QStringList{program} + arguments);
        return true;
    }
    void run(const QString& program, const QStringList& arguments,
             std::function<void(bool)> finished) override {
        started.append(QStringList{program} + arguments);
        finished(true);
    }
    // Answers at once unless `holdsOutputs`; then only when answerHeld() is called.
    void output(const QString& program, const QStringList&, int,
                std::function<void(const QByteArray&)> finished) override {
        auto answer = [this, program, finished] { finished(outputs.value(program)); };
        if (holdsOutputs) {
            held.append(answer);
        } else {
            answer();
        }
    }
    void answerHeld() {
        for (const auto& answer : std::exchange(held, {})) {
            answer();
        }
    }
    bool holdsOutputs = false;
    QList<std::function<void()>> held;
};

// Installs a recording launcher for the lifetime of the guard.
class LauncherGuard {
public:
    LauncherGuard() : launcher_(std::make_shared<RecordingLauncher>()) {
        ProcessLauncher::setShared(launcher_);
    }
    ~LauncherGuard() { ProcessLauncher::setShared(std::make_shared<ProcessLauncher>()); }
    RecordingLauncher& operator*() { return *launcher_; }
    RecordingLauncher* operator->() { return launcher_.get(); }

private:
    std::shared_ptr<RecordingLauncher> launcher_;
};

}  // namespace sorvela::test
