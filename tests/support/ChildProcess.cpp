#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace sorvela::test {

namespace {

const char* const childFlag = "--sorvela-child-work";

QHash<QString, ChildWork>& works() {
    static QHash<QString, ChildWork> registered;
    return registered;
}

}  // namespace

bool registerChildWork(const char* name, ChildWork work) {
    works().insert(QString::fromUtf8(name), std::move(work));
    return true;
}

pid_t startChild(const char* name, const QStringList& arguments) {
    return startChildUnder({}, name, arguments);
}

pid_t startChildUnder(const QStringList& launcher, const char* name, const QStringList& arguments) {
    std::vector<QByteArray> words;
    for (const QString& word : launcher) {
        words.push_back(word.toUtf8());
    }
    words.push_back(QCoreApplication::applicationFilePath().toUtf8());
    words.push_back(QByteArray(childFlag));
    words.push_back(QByteArray(name));
    for (const QString& argument : arguments) {
        words.push_back(argument.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

std::optional<QStringList> tracerActingAt(const QString& syscalls, int n, const QString& action) {
    static const bool canTrace = [] {
        if (QStandardPaths::findExecutable("strace").isEmpty()) {
            return false;
        }
        QProcess probe;
        probe.start("strace", {"-o", "/dev/null", "true"});
        return probe.waitForFinished(30'000) && probe.exitCode() == 0;
    }();
    if (!canTrace) {
        return std::nullopt;
    }
    // The leak checker cannot work in a traced process.
    const QString sanitizerOptions =
        "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0";
    QStringList tracer{"strace", "-f", "-qq", "-o", "/dev/null", "-E", sanitizerOptions};
    tracer << "-e"
           << "trace=" + syscalls;
    tracer << "-e" << QString("inject=%1:%2:when=%3").arg(syscalls, action).arg(n);
    return tracer;
}

int waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<ChildEnd> waitForChild(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t ended = ::wait4(child, &status, WNOHANG, &usage);
        if (ended == child) {
            // Linux counts the peak in kilobytes.
            return ChildEnd{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                            qint64(usage.ru_maxrss) * 1024};
        }
        if (ended < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            killChild(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void killChild(pid_t child) {
    ::kill(child, SIGKILL);
    waitForChild(child);
}

int runChildWorkIfAsked(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], childFlag) != 0) {
        return -1;
    }
    const auto work = works().constFind(QString::fromUtf8(argv[2]));
    if (work == works().constEnd()) {
        return 2;
    }
    QStringList arguments;
    for (int i = 3; i < argc; ++i) {
        arguments.append(QString::fromUtf8(argv[i]));
    }
    return (*work)(arguments);
}

}  // namespace sorvela::test
