/*
 * Lets a test program run again as a child process that does one named piece of work. Works go
 * into a static name table through registerChildWork; startChild spawns this same executable with
 * the child flag, the name and the arguments, and the child's main calls runChildWorkIfAsked,
 * which looks up the name and returns the work's result as the exit code. The parent then waits,
 * with or without a deadline, or kills the child and reaps it.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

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

// A function-local static, so registrations made during static initialisation of other files find
// the table already built, whatever order those files are initialised in.
QHash<QString, ChildWork>& works() {
    static QHash<QString, ChildWork> registered;
    return registered;
}

}  // namespace

// Always returns true, so the call can initialise a static at namespace scope.
bool registerChildWork(const char* name, ChildWork work) {
    works().insert(QString::fromUtf8(name), std::move(work));
    return true;
}

pid_t startChild(const char* name, const QStringList& arguments) {
    return startChildUnder({}, name, arguments);
}

pid_t startProgram(const QStringList& commandLine) {
    // words holds the UTF-8 bytes that argv points into, so it must outlive the spawn call.
    std::vector<QByteArray> words;
    for (const QString& word : commandLine) {
        words.push_back(word.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // An empty command line leaves argv[0] null and returns -1 without spawning.
    if (argv[0] == nullptr ||
        ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

pid_t startChildUnder(const QStringList& launcher, const char* name, const QStringList& arguments) {
    return startProgram(launcher +
                        QStringList{QCoreApplication::applicationFilePath(),
                                    QString::fromLatin1(childFlag), QString::fromUtf8(name)} +
                        arguments);
}

int waitForChild(pid_t child) {
    int status = 0;
    // Waits again when a signal interrupts the wait; any other error gives -1.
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
        // WNOHANG makes this a poll, repeated every 10 ms until the deadline, and wait4 fills
        // usage with the ended child's peak.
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

std::optional<ChildEnd> runChildWithoutQuarantine(const char* name, const QStringList& arguments,
                                                  std::chrono::milliseconds limit) {
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    // The options are changed only around the spawn: the child inherits quarantine_size_mb=0 added
    // to the existing options, and later children get the original options back.
    qputenv("ASAN_OPTIONS", sanitizerOptions + ":quarantine_size_mb=0");
    const pid_t child = startChild(name, arguments);
    qputenv("ASAN_OPTIONS", sanitizerOptions);
    if (child <= 0) {
        return std::nullopt;
    }
    return waitForChild(child, limit);
}

qint64 ownPeakResidentBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // For a line "VmHWM:   1234 kB", mid(6) and trimmed give "1234 kB", whose first word
            // 1234 times 1024 is 1263616 bytes.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

int runChildWorkIfAsked(int argc, char** argv) {
    // -1 tells main to run the tests as usual; an unknown work name exits with 2.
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
