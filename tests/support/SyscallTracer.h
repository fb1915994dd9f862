#pragma once

#include <QStringList>

#include <optional>

namespace sorvela::test {

// strace as the launcher of a child work (ChildProcess.h), acting at chosen system calls
// of the child: a kill at a chosen step, a delay, or a read that fails as a pulled card's does.
namespace SyscallTracer {

// Whether strace is installed and may trace here.
bool available();

// The launcher: strace following every thread of the child, printing nothing, with
// `options` (its -e and -P options) added. The leak checker is off in the child, as it
// cannot work in a traced process.
QStringList launcher(const QStringList& options);

// A launcher tracing `syscalls` (comma-separated) that acts at the n-th of those calls as
// `action` says (strace's inject actions: "signal=SIGKILL", "delay_enter=3000000", ...).
// None when strace cannot trace here.
std::optional<QStringList> actingAt(const QString& syscalls, int n, const QString& action);

}  // namespace SyscallTracer

}  // namespace sorvela::test
