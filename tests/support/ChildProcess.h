#pragma once

#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace sorvela::test {

// Work a test runs in a process of its own, for what only another process shows: a
// program killed in the middle of its work, or a second instance of the app. A test file
// registers the work under a name (at static initialisation); startChild() runs the test
// program again, which does that work instead of running tests, and exits with its result.
using ChildWork = std::function<int(const QStringList& arguments)>;

bool registerChildWork(const char* name, ChildWork work);

// Starts `commandLine` (a program, found on the path when it names no folder, and its
// arguments), its output going where the test's goes; returns its id, or -1. Spawned
// rather than run by QProcess: once QProcess's handler of ended children has run,
// ThreadSanitizer no longer sees the locks of the thread that started it, and a test's
// own hand-overs between threads read as races.
pid_t startProgram(const QStringList& commandLine);
// Starts the work `name` in a new process; returns its id, or -1.
pid_t startChild(const char* name, const QStringList& arguments);
// The same, run by `launcher` (a program and its arguments, such as a tracer that kills
// the child at a chosen system call); the id is the launcher's.
pid_t startChildUnder(const QStringList& launcher, const char* name, const QStringList& arguments);
// Waits for the child to end; its exit code, or -1 when it did not exit by itself.
int waitForChild(pid_t child);
// How a child ended: its exit code (-1 when it did not exit by itself) and the most
// memory it held resident at any one time.
struct ChildEnd {
    int exitCode = -1;
    qint64 peakResidentBytes = 0;
};
// Waits at most `limit` for the child to end; none when it runs on, and is then killed.
std::optional<ChildEnd> waitForChild(pid_t child, std::chrono::milliseconds limit);
// Kills the child at once (SIGKILL), as a crash or a power cut would, and reaps it.
void killChild(pid_t child);
// Runs the work `name` in a new process whose freed memory the sanitizer does not hold
// back (to catch a use after free), which would count as held, and waits at most `limit`
// for it to end; none when it runs on, and is then killed.
std::optional<ChildEnd> runChildWithoutQuarantine(const char* name, const QStringList& arguments,
                                                  std::chrono::milliseconds limit);

// The most memory this process has held resident at once (-1 when unknown); a child work
// compares it before and after the part it measures.
qint64 ownPeakResidentBytes();

// Called by the test program's main: runs the work named on the command line, when there
// is one, and returns its exit code; -1 when this is no child.
int runChildWorkIfAsked(int argc, char** argv);

}  // namespace sorvela::test
