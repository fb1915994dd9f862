#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>

#include "platform/CurrentTask.h"
#include "platform/TaskPriority.h"

namespace sorvela {

// Runs work on a thread pool by priority. The work sees its stop token as the current
// task's token (CurrentTask). Nothing run here may block waiting for another task of
// the pool: code that needs another task's result continues from that task's future.
class TaskExecutor {
public:
    // The process-wide executor: at least as many threads as cores, and never fewer
    // than four, so that unlimited full-resolution decodes cannot starve thumbnails.
    static TaskExecutor& shared();

    explicit TaskExecutor(int maxThreads = 0);
    ~TaskExecutor();
    TaskExecutor(const TaskExecutor&) = delete;
    TaskExecutor& operator=(const TaskExecutor&) = delete;

    void post(TaskPriority priority, std::function<void()> work, std::stop_token token = {});
    // Like post(), but ahead of all queued work whatever its priority: for work that
    // holds something scarce (a card-read slot) while it waits for a thread.
    void postAhead(TaskPriority priority, std::function<void()> work, std::stop_token token = {});

    // Runs `work` and hands its result through a future. When the token is stopped
    // before the work starts, the work is skipped and the future ends cancelled.
    template <class F>
    auto run(TaskPriority priority, F work, std::stop_token token = {})
        -> QFuture<std::invoke_result_t<F>>;

    // The executor whose task is running on this thread; null outside any task.
    static TaskExecutor* current();
    // The priority of the task running on this thread; none off the pool.
    static std::optional<TaskPriority> currentPriority();

    QThreadPool& pool() { return pool_; }
    int maxThreadCount() const { return pool_.maxThreadCount(); }
    void waitForDone() { pool_.waitForDone(); }

private:
    void start(TaskPriority priority, int queuePriority, std::function<void()> work,
               std::stop_token token);

    QThreadPool pool_;
};

namespace detail {
template <class R, class F>
void fulfil(QPromise<R>& promise, F& work) {
    try {
        if constexpr (std::is_void_v<R>) {
            work();
        } else {
            promise.addResult(work());
        }
    } catch (...) {
        promise.setException(std::current_exception());
    }
}
}  // namespace detail

template <class F>
auto TaskExecutor::run(TaskPriority priority, F work, std::stop_token token)
    -> QFuture<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    post(
        priority,
        [promise, work = std::move(work)]() mutable {
            if (CurrentTask::isCancelled()) {
                promise->future().cancel();
            } else {
                detail::fulfil<R>(*promise, work);
            }
            promise->finish();
        },
        std::move(token));
    return future;
}

// Continues `future` with `continuation(result)` on `executor` at `priority`. A
// cancelled or failed input passes its state on without running the continuation.
template <class T, class F>
auto then(QFuture<T> future, TaskExecutor& executor, TaskPriority priority, F continuation) {
    using R = typename std::conditional_t<std::is_void_v<T>, std::invoke_result<F>,
                                          std::invoke_result<F, T>>::type;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> result = promise->future();
    promise->start();
    future.then(QtFuture::Launch::Sync, [promise, &executor, priority,
                                         continuation = std::move(continuation)](
                                            QFuture<T> done) mutable {
        executor.post(priority, [promise, done, continuation = std::move(continuation)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    done.waitForFinished();  // finished already; rethrows a stored failure
                    detail::fulfil<R>(*promise, continuation);
                } else {
                    auto bound = [&] { return continuation(done.result()); };
                    detail::fulfil<R>(*promise, bound);
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    }).onCanceled([promise] {
        promise->future().cancel();
        promise->finish();
    });
    return result;
}

}  // namespace sorvela
