#include "platform/TaskExecutor.h"

#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace sorvela {

namespace {
thread_local TaskExecutor* runningExecutor = nullptr;
thread_local std::optional<TaskPriority> runningPriority;

// One posted piece of work. Qt's pool hands it from the posting thread to the running one
// with primitives ThreadSanitizer does not see, so under the sanitizer the hand-over is
// announced: building the work here and running and destroying it there is no race.
class Task final : public QRunnable {
public:
    explicit Task(std::function<void()> body) : body_(std::move(body)) {}

    void handOver(QThreadPool& pool, int queuePriority) {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
        pool.start(this, queuePriority);
    }

    void run() override {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        body_();
    }

private:
    std::function<void()> body_;
};
}  // namespace

TaskExecutor* TaskExecutor::current() { return runningExecutor; }

std::optional<TaskPriority> TaskExecutor::currentPriority() { return runningPriority; }

TaskExecutor& TaskExecutor::shared() {
    static TaskExecutor executor;
    return executor;
}

TaskExecutor::TaskExecutor(int maxThreads) {
    const int threads = maxThreads > 0 ? maxThreads : std::max(QThread::idealThreadCount(), 4);
    pool_.setMaxThreadCount(threads);
    // Idle threads linger a little: thumbnail bursts come in waves while scrolling.
    pool_.setExpiryTimeout(30'000);
}

TaskExecutor::~TaskExecutor() { pool_.waitForDone(); }

void TaskExecutor::post(TaskPriority priority, std::function<void()> work, std::stop_token token) {
    start(priority, static_cast<int>(priority), std::move(work), std::move(token));
}

void TaskExecutor::postAhead(TaskPriority priority, std::function<void()> work,
                             std::stop_token token) {
    constexpr int aheadOfAll = static_cast<int>(TaskPriority::userInitiated) + 1;
    start(priority, aheadOfAll, std::move(work), std::move(token));
}

void TaskExecutor::start(TaskPriority priority, int queuePriority, std::function<void()> work,
                         std::stop_token token) {
    auto* task = new Task([this, priority, work = std::move(work), token = std::move(token)] {
        CurrentTask::Scope scope(token);
        TaskExecutor* previous = std::exchange(runningExecutor, this);
        const std::optional<TaskPriority> previousPriority =
            std::exchange(runningPriority, priority);
        work();
        runningExecutor = previous;
        runningPriority = previousPriority;
    });
    task->handOver(pool_, queuePriority);
}

}  // namespace sorvela
