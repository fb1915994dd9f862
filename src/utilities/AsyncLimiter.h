#pragma once

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <chrono>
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
    // A request's priority, which its owner may raise while the request waits (a photo
    // on screen that joins a running prefetch of the same file).
    class SharedPriority {
    public:
        explicit SharedPriority(Priority priority) : value_(priority) {}
        Priority get() const { return value_.load(std::memory_order_relaxed); }
        void raise() { value_.store(Priority::high, std::memory_order_relaxed); }

    private:
        std::atomic<Priority> value_;
    };
    using PriorityHandle = std::shared_ptr<SharedPriority>;
    static PriorityHandle handle(Priority priority) {
        return std::make_shared<SharedPriority>(priority);
    }

    // Called exactly once: true when a slot was granted (the caller then owes one
    // release()), false when the caller's task was cancelled before that.
    using Resume = std::function<void(bool granted)>;

    // `holdLimit`: how long run() lets one operation keep its slot. A library call that
    // never returns (a damaged file a decoder spins on) must not take a slot for good:
    // when the limit passes, run() gives the slot to the next waiter and the operation
    // goes on outside the limit on its own thread. Its caller still gets its result when
    // it ends, so a slow read that was getting somewhere is not wasted. (A cancelled
    // operation keeps its slot until it returns, which it soon does: the slots bound the
    // reads really running.)
    explicit AsyncLimiter(int limit, TaskExecutor& executor = TaskExecutor::shared(),
                          std::optional<std::chrono::milliseconds> holdLimit = std::nullopt);
    AsyncLimiter(const AsyncLimiter&) = delete;
    AsyncLimiter& operator=(const AsyncLimiter&) = delete;

    // Takes a free slot at once, or queues `resume` until release() hands one over.
    // A caller already cancelled when it would have to wait is refused without queueing;
    // one that finds a free slot is granted even when cancelled.
    void acquire(PriorityHandle priority, std::stop_token token, Resume resume);
    void acquire(Priority priority, std::stop_token token, Resume resume) {
        acquire(handle(priority), std::move(token), std::move(resume));
    }
    QFuture<bool> acquire(Priority priority, std::stop_token token = CurrentTask::token());

    // Gives a slot back: straight to the oldest high waiter, else the oldest waiter, else
    // the slot becomes free.
    void release();

    // Runs `operation` on the executor once a slot is granted, then releases the slot.
    // When the caller is refused, the result is empty and `operation` does not run. The
    // operation sees `token` as its task's token. A running operation that outlasts the
    // hold limit gives its slot back then, and its result when it ends.
    template <class F>
    auto run(PriorityHandle priority, F operation, std::stop_token token = CurrentTask::token())
        -> QFuture<std::optional<std::invoke_result_t<F>>>;
    template <class F>
    auto run(Priority priority, F operation, std::stop_token token = CurrentTask::token()) {
        return run(handle(priority), std::move(operation), std::move(token));
    }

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
        PriorityHandle priority;
        Resume resume;
        std::unique_ptr<CancelHandler> onCancel;
    };

    State(int limit, TaskExecutor& executor, std::optional<std::chrono::milliseconds> holdLimit)
        : limit(limit), executor(executor), holdLimit(holdLimit) {}
    void acquire(PriorityHandle priority, std::stop_token token, Resume resume);
    void release();
    void cancelWaiter(quint64 id);

    // One granted slot of run(): given back once, by whichever comes first of the
    // operation's end and the hold limit.
    class Hold;
    // Calls `expired` once `holdLimit` has passed, unless the returned id is cancelled
    // first. No-op (id 0) without a hold limit.
    quint64 scheduleExpiry(std::function<void()> expired);
    static void cancelExpiry(quint64 id);

    const int limit;
    TaskExecutor& executor;
    const std::optional<std::chrono::milliseconds> holdLimit;
    mutable std::mutex mutex;
    int running = 0;
    std::deque<Waiter> waiters;  // in order of arrival
    quint64 nextId = 1;
};

class AsyncLimiter::State::Hold {
public:
    explicit Hold(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void giveBack() {
        if (given_.exchange(true)) {
            return;
        }
        State::cancelExpiry(expiry_.load());
        state_->release();
    }
    void setExpiry(quint64 id) { expiry_.store(id); }

private:
    std::shared_ptr<State> state_;
    std::atomic<bool> given_{false};
    std::atomic<quint64> expiry_{0};
};

template <class F>
auto AsyncLimiter::run(PriorityHandle priority, F operation, std::stop_token token)
    -> QFuture<std::optional<std::invoke_result_t<F>>> {
    using Result = std::optional<std::invoke_result_t<F>>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    auto state = state_;
    state->acquire(
        std::move(priority), token,
        [state, promise, token, operation = std::move(operation)](bool granted) mutable {
            if (!granted) {
                promise->addResult(Result{});
                promise->finish();
                return;
            }
            // The slot goes back at the operation's end or at the hold limit, whichever
            // comes first; only the operation answers the caller.
            auto hold = std::make_shared<State::Hold>(state);
            hold->setExpiry(state->scheduleExpiry([hold] { hold->giveBack(); }));
            // A granted slot is scarce: its work goes ahead of everything queued, the
            // metadata and embedded-thumbnail reads of the same screen included, so the
            // slot is not held while the work waits for a thread.
            state->executor.postAhead(
                TaskPriority::userInitiated,
                [hold, promise, operation = std::move(operation)]() mutable {
                    Result result;
                    try {
                        result = operation();
                    } catch (...) {
                        // A failed operation yields nothing; the slot is still given back.
                    }
                    hold->giveBack();
                    promise->addResult(std::move(result));
                    promise->finish();
                },
                token);
        });
    return future;
}

}  // namespace sorvela
