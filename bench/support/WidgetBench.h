#pragma once

#include <functional>

namespace sorvela::bench {

// Runs the program's benchmarks inside a widget application (offscreen unless a
// platform is chosen).
int runWidgetBenchmarks(int argc, char** argv);
// Runs them inside a core application, for benchmarks that show nothing.
int runCoreBenchmarks(int argc, char** argv);

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

}  // namespace sorvela::bench
