#pragma once

namespace sorvela::test {

// Leaves this process no thread to start, as a machine at its process limit does
// (`RLIMIT_NPROC`). The limit binds no root process, so a root test program becomes an
// ordinary user for good first: call this only in a child process (ChildProcess.h).
// False when this process cannot be held to the limit here.
bool takeAwayThreads();

// Lifts the limit again, so that the process can end as usual.
void giveBackThreads();

// What a child work returns when takeAwayThreads() failed, so that its test can skip.
inline constexpr int noThreadLimitHere = 77;

}  // namespace sorvela::test
