#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/CurrentTask.h"

namespace sorvela {

namespace {

// What the caller and its helpers share. Helpers hold it by shared pointer, so a
// helper that starts after the loop ended still finds valid counters; it touches
// `body` only after claiming a chunk, and the caller waits for every claimed chunk.
struct Loop {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0;
    int chunkSize = 1;
    int chunks = 0;
    std::atomic<int> nextChunk{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int finishedChunks = 0;

    // Runs chunks until none are left to claim.
    void work() {
        for (;;) {
            const int chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunks) {
                return;
            }
            const int begin = chunk * chunkSize;
            const int end = std::min(count, begin + chunkSize);
            (*body)(begin, end);
            std::lock_guard lock(mutex);
            if (++finishedChunks == chunks) {
                allDone.notify_all();
            }
        }
    }
};

}  // namespace

void parallelFor(int count, const std::function<void(int, int)>& body,
                 std::optional<TaskPriority> priority, TaskExecutor& executor) {
    if (count <= 0) {
        return;
    }
    const int threads = std::max(1, executor.maxThreadCount());
    // A few chunks per thread even out rows of unequal cost and threads that join late.
    const int wantedChunks = std::min(count, threads * 4);
    if (wantedChunks <= 1) {
        body(0, count);
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->body = &body;
    loop->count = count;
    loop->chunkSize = (count + wantedChunks - 1) / wantedChunks;
    loop->chunks = (count + loop->chunkSize - 1) / loop->chunkSize;

    const int helpers = std::min(threads, loop->chunks) - 1;
    const std::stop_token token = CurrentTask::token();
    const TaskPriority helperPriority =
        priority.value_or(TaskExecutor::currentPriority().value_or(TaskPriority::userInitiated));
    for (int i = 0; i < helpers; ++i) {
        executor.post(helperPriority, [loop] { loop->work(); }, token);
    }
    loop->work();
    std::unique_lock lock(loop->mutex);
    loop->allDone.wait(lock, [&] { return loop->finishedChunks == loop->chunks; });
}

}  // namespace sorvela
