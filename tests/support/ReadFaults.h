#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace sorvela::test {

// A card that fails under a reader, in a child process (ChildProcess.h) run under strace:
// from the n-th read call of each kind (read, pread64, …) on one file in each thread,
// every such call finds the end of the file (as when the file is cut to 0 bytes) or
// fails with EIO (as a failing card does). Mapped reads are not reached; MapTruncation
// covers those.
namespace ReadFaults {

enum class Fault { cutShort, ioError };

// How a child work ended under a fault.
enum class Outcome {
    ended,    // it returned by itself; the exit code is its own
    crashed,  // a signal ended it (an abort, a crash)
    hung,     // it ran past the limit and was killed
};
struct ChildResult {
    Outcome outcome = Outcome::crashed;
    int exitCode = -1;
};

// Whether faults can be made here (strace is installed and may trace).
bool available();

// The most read calls of one kind that one thread of the child work makes on `path`:
// the n of runWithFault counts up to this.
std::optional<int> countReads(const char* work, const QStringList& arguments, const QString& path);

// Runs the child work with `fault` from the n-th read call of each kind of each of its
// threads on `path`.
ChildResult runWithFault(const char* work, const QStringList& arguments, const QString& path, int n,
                         Fault fault, std::chrono::seconds limit);

// The read calls worth a fault: the first few, then a spread up to the last; every one
// of them when SORVELA_FAULT_EVERY_READ is set, for a sweep before a reader changes.
QList<int> faultPoints(int readCalls, int spread = 24);

}  // namespace ReadFaults

}  // namespace sorvela::test
