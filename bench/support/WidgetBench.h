#pragma once

#include <functional>

namespace sorvela::bench {

// Runs the program's benchmarks inside a widget application (offscreen unless a
// platform is chosen).
int runWidgetBenchmarks(int argc, char** argv);
// Runs them inside a core application, for benchmarks that show nothing.
int runCoreBenchmarks(int argc, char** argv);

// Card files are read as the app reads them, in reader processes started ahead (given a
// second to be ready, as the app's are while its window is built); with `--in-process`
// among the arguments (taken out of them) every read runs in this process instead, so
// that a run of each weighs what crossing to a reader costs. The runners above call it.
void chooseCardReads(int& argc, char** argv);

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

}  // namespace sorvela::bench
