/*
 * Builds strace command lines that wrap a child work, and checks once per process whether strace
 * can trace here.
 */
#include "support/SyscallTracer.h"

#include <QProcess>
#include <QStandardPaths>

namespace sorvela::test::SyscallTracer {

bool available() {
    // Cached for the process: strace must exist and trace `true` to exit code 0 within 30 seconds.
    static const bool canTrace = [] {
        if (QStandardPaths::findExecutable("strace").isEmpty()) {
            return false;
        }
        QProcess probe;
        probe.start("strace", {"-o", "/dev/null", "true"});
        return probe.waitForFinished(30'000) && probe.exitCode() == 0;
    }();
    return canTrace;
}

QStringList launcher(const QStringList& options) {
    // detect_leaks=0 is appended after any inherited options, so it wins; -E puts it in the traced
    // child's environment.
    const QString sanitizerOptions =
        "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":detect_leaks=0";
    return QStringList{"strace", "-f", "-qq", "-o", "/dev/null", "-E", sanitizerOptions} + options;
}

std::optional<QStringList> actingAt(const QString& syscalls, int n, const QString& action) {
    if (!available()) {
        return std::nullopt;
    }
    // when=n acts only at the n-th call.
    return launcher({"-e", "trace=" + syscalls, "-e",
                     QString("inject=%1:%2:when=%3").arg(syscalls, action).arg(n)});
}

}  // namespace sorvela::test::SyscallTracer
