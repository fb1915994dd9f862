#include "platform/TaskExecutor.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace sorvela {

namespace {
thread_local TaskExecutor* runningExecutor = nullptr;
thread_local std::optional<TaskPriority> runningPriority;
}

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
    QRunnable* runnable =
        QRunnable::create([this, priority, work = std::move(work), token = std::move(token)] {
            CurrentTask::Scope scope(token);
            TaskExecutor* previous = std::exchange(runningExecutor, this);
            const std::optional<TaskPriority> previousPriority =
                std::exchange(runningPriority, priority);
            work();
            runningExecutor = previous;
            runningPriority = previousPriority;
        });
    pool_.start(runnable, queuePriority);
}

}  // namespace sorvela
