#pragma once

#include <functional>

namespace sorvela::BandThreads {

// Runs `band(0)` … `band(count - 1)` and returns when all have run: band 0 on the
// calling thread, every other band on a plain thread of its own (not a pool task, so
// no pool thread waits for another task). A band no thread can be started for (the
// system may have none left to give) runs on the calling thread instead, so a photo is
// never given up, and the process never ended, for want of a thread.
void run(int count, const std::function<void(int band)>& band);

// For tests: whether helper threads refuse to start, as when the system has none left
// to give. Every band then runs on the calling thread.
void setHelperThreadsFailForTesting(bool fail);

}  // namespace sorvela::BandThreads
