#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/TaskExecutor.h"

namespace {

// The cost of handing small work items to the pool, which every thumbnail pays.
void BM_PostSmallTasks(benchmark::State& state) {
    sorvela::TaskExecutor executor;
    const int tasks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> done{0};
        for (int i = 0; i < tasks; ++i) {
            executor.post(sorvela::TaskPriority::normal, [&] { done++; });
        }
        executor.waitForDone();
        benchmark::DoNotOptimize(done.load());
    }
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_PostSmallTasks)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
