#pragma once

#include <QFuture>
#include <QPromise>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

#include "platform/CurrentTask.h"
#include "platform/TaskExecutor.h"

namespace sorvela {

// A counting gate with two priorities: at most `limit` holders at a time; the others wait
// without holding a thread, a waiting `high` request is let in before any waiting `low`
// one, and a waiter whose task is cancelled leaves the queue with a refusal.
//
// The thumbnail service uses one with two slots for reading source files (a card reader
// flooded with requests serves each of them slower).
class AsyncLimiter {
public:
    enum class Priority { high, low };
    // Called exactly once: true when a slot was granted (the caller then owes one
    // release()), false when the caller's task was cancelled before that.
    using Resume = std::function<void(bool granted)>;

    explicit AsyncLimiter(int limit, TaskExecutor& executor = TaskExecutor::shared());
    AsyncLimiter(const AsyncLimiter&) = delete;
    AsyncLimiter& operator=(const AsyncLimiter&) = delete;

    // Takes a free slot at once, or queues `resume` until release() hands one over.
    // A caller already cancelled when it would have to wait is refused without queueing;
    // one that finds a free slot is granted even when cancelled.
    void acquire(Priority priority, std::stop_token token, Resume resume);
    QFuture<bool> acquire(Priority priority, std::stop_token token = CurrentTask::token());

    // Gives a slot back: straight to the oldest high waiter, else the oldest waiter, else
    // the slot becomes free.
    void release();

    // Runs `operation` on the executor once a slot is granted, then releases the slot.
    // When the caller is refused, the result is empty and `operation` does not run. The
    // operation sees `token` as its task's token.
    template <class F>
    auto run(Priority priority, F operation, std::stop_token token = CurrentTask::token())
        -> QFuture<std::optional<std::invoke_result_t<F>>>;

    int limit() const;
    int running() const;  // slots now held
    int waiting() const;  // callers queued for a slot
    int waiting(Priority priority) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct AsyncLimiter::State : std::enable_shared_from_this<State> {
    using CancelHandler = std::stop_callback<std::function<void()>>;
    struct Waiter {
        quint64 id;
        Priority priority;
        Resume resume;
        std::unique_ptr<CancelHandler> onCancel;
    };

    State(int limit, TaskExecutor& executor) : limit(limit), executor(executor) {}
    void acquire(Priority priority, std::stop_token token, Resume resume);
    void release();
    void cancelWaiter(quint64 id);

    const int limit;
    TaskExecutor& executor;
    mutable std::mutex mutex;
    int running = 0;
    std::deque<Waiter> waiters;  // in order of arrival
    quint64 nextId = 1;
};

template <class F>
auto AsyncLimiter::run(Priority priority, F operation, std::stop_token token)
    -> QFuture<std::optional<std::invoke_result_t<F>>> {
    using Result = std::optional<std::invoke_result_t<F>>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    auto state = state_;
    state->acquire(
        priority, token,
        [state, promise, token, operation = std::move(operation)](bool granted) mutable {
            if (!granted) {
                promise->addResult(Result{});
                promise->finish();
                return;
            }
            // A granted slot is scarce: its work goes ahead of ordinary pool work so the
            // slot is not held while the work sits in the queue.
            state->executor.post(
                TaskPriority::userInitiated,
                [state, promise, operation = std::move(operation)]() mutable {
                    Result result;
                    try {
                        result = operation();
                    } catch (...) {
                        // A failed operation yields nothing; the slot is still given back.
                    }
                    state->release();
                    promise->addResult(std::move(result));
                    promise->finish();
                },
                token);
        });
    return future;
}

}  // namespace sorvela
