#pragma once

#include <QStringList>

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

}  // namespace SyscallTracer

}  // namespace sorvela::test
