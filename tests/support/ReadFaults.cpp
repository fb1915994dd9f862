#include "support/ReadFaults.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

#include "support/ChildProcess.h"
#include "support/SyscallTracer.h"
#include "support/TestSupport.h"

namespace sorvela::test::ReadFaults {

namespace {

const QString readCalls = QStringLiteral("read,pread64,readv,preadv,preadv2");

// What `timeout` exits with when the limit ran out.
constexpr int timedOut = 124;

// The child stops only at the read calls (seccomp-bpf), not at every call it makes: most of
// a child's time is its start-up.
QStringList tracedReadsOf(const QString& path) {
    return {"--seccomp-bpf", "-P", QFileInfo(path).canonicalFilePath(), "-e", "trace=" + readCalls};
}

}  // namespace

bool available() {
    return SyscallTracer::available();
}

std::optional<int> countReads(const char* work, const QStringList& arguments, const QString& path) {
    QTemporaryFile log;
    if (!log.open()) {
        return std::nullopt;
    }
    // The traced calls go to the log, each line led by its thread: one line a call, or
    // two (unfinished and resumed) when another thread's call came between.
    QStringList launcher = SyscallTracer::launcher(tracedReadsOf(path));
    launcher[launcher.indexOf("/dev/null")] = log.fileName();
    const pid_t child = startChildUnder(launcher, work, arguments);
    if (child < 0 || waitForChild(child) != 0) {
        return std::nullopt;
    }
    static const QRegularExpression call(
        QStringLiteral(R"(^(\d+ +)?(%1)\()").arg(QString(readCalls).replace(',', '|')),
        QRegularExpression::MultilineOption);
    const QString traced = QString::fromUtf8(log.readAll());
    // strace counts the calls towards an injection per thread and per system call.
    QHash<QString, int> countsOfThreadAndCall;
    int most = 0;
    for (auto matches = call.globalMatch(traced); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        most = std::max(most, ++countsOfThreadAndCall[match.captured(1) + match.captured(2)]);
    }
    return most;
}

ChildResult runWithFault(const char* work, const QStringList& arguments, const QString& path, int n,
                         Fault fault, std::chrono::seconds limit) {
    const QString action = fault == Fault::cutShort ? "retval=0" : "error=EIO";
    // strace leaves its child running when it is killed; `timeout` ends the whole group.
    const auto seconds = limit.count() * SORVELA_TEST_SLOWDOWN;
    QStringList launcher{"timeout", "-k", "5", QString::number(seconds)};
    launcher += SyscallTracer::launcher(
        tracedReadsOf(path) +
        QStringList{"-e", QString("inject=%1:%2:when=%3+").arg(readCalls, action).arg(n)});
    const pid_t child = startChildUnder(launcher, work, arguments);
    if (child < 0) {
        return {};
    }
    const int exitCode = waitForChild(child);
    if (exitCode == timedOut) {
        return {Outcome::hung, exitCode};
    }
    // strace, and `timeout` after it, end with 128 + the signal that ended the child.
    if (exitCode < 0 || exitCode > 128) {
        return {Outcome::crashed, exitCode};
    }
    return {Outcome::ended, exitCode};
}

QList<int> faultPoints(int readCalls, int spread) {
    QList<int> points;
    if (qEnvironmentVariableIsSet("SORVELA_FAULT_EVERY_READ")) {
        for (int n = 1; n <= readCalls; ++n) {
            points.append(n);
        }
        return points;
    }
    for (int n = 1; n <= std::min(readCalls, 8); ++n) {
        points.append(n);
    }
    for (int step = 1; step <= spread; ++step) {
        const int n = 8 + int(qint64(readCalls - 8) * step / spread);
        if (n > points.last()) {
            points.append(n);
        }
    }
    return points;
}

}  // namespace sorvela::test::ReadFaults
