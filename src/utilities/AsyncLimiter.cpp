#include "utilities/AsyncLimiter.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace sorvela {

AsyncLimiter::AsyncLimiter(int limit, TaskExecutor& executor)
    : state_(std::make_shared<State>(std::max(limit, 1), executor)) {}

void AsyncLimiter::acquire(Priority priority, std::stop_token token, Resume resume) {
    state_->acquire(priority, std::move(token), std::move(resume));
}

QFuture<bool> AsyncLimiter::acquire(Priority priority, std::stop_token token) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    state_->acquire(priority, std::move(token), [promise](bool granted) {
        promise->addResult(granted);
        promise->finish();
    });
    return future;
}

void AsyncLimiter::release() { state_->release(); }

int AsyncLimiter::limit() const { return state_->limit; }

int AsyncLimiter::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

int AsyncLimiter::waiting() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->waiters.size());
}

int AsyncLimiter::waiting(Priority priority) const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(std::count_if(state_->waiters.begin(), state_->waiters.end(),
                                          [&](const State::Waiter& w) {
                                              return w.priority == priority;
                                          }));
}

void AsyncLimiter::State::acquire(Priority priority, std::stop_token token, Resume resume) {
    const quint64 id = [&] {
        std::lock_guard lock(mutex);
        return nextId++;
    }();
    // The handler is registered before the decision below, outside the lock, because it
    // runs at once when the token is already stopped. It only schedules the removal, so
    // a waiter can still be granted a slot between its cancellation and the removal; the
    // grant then wins and the caller must release as usual.
    std::unique_ptr<CancelHandler> onCancel;
    if (token.stop_possible()) {
        onCancel = std::make_unique<CancelHandler>(
            token, std::function<void()>([weak = weak_from_this(), id] {
                if (auto self = weak.lock()) {
                    self->executor.post(TaskPriority::userInitiated,
                                        [self, id] { self->cancelWaiter(id); });
                }
            }));
    }

    enum class Outcome { granted, refused, queued };
    Outcome outcome;
    {
        std::lock_guard lock(mutex);
        if (running < limit) {
            ++running;
            outcome = Outcome::granted;
        } else if (token.stop_requested()) {
            outcome = Outcome::refused;
        } else {
            waiters.push_back(Waiter{id, priority, std::move(resume), std::move(onCancel)});
            outcome = Outcome::queued;
        }
    }
    if (outcome != Outcome::queued) {
        resume(outcome == Outcome::granted);
    }
}

void AsyncLimiter::State::release() {
    std::optional<Waiter> chosen;
    {
        std::lock_guard lock(mutex);
        if (waiters.empty()) {
            assert(running > 0 && "release() without a granted slot");
            running = std::max(running - 1, 0);
            return;
        }
        auto next = std::find_if(waiters.begin(), waiters.end(),
                                 [](const Waiter& w) { return w.priority == Priority::high; });
        if (next == waiters.end()) {
            next = waiters.begin();
        }
        chosen.emplace(std::move(*next));
        waiters.erase(next);
        // The slot passes straight to the chosen waiter: `running` stays as it is.
    }
    chosen->resume(true);
}

void AsyncLimiter::State::cancelWaiter(quint64 id) {
    std::optional<Waiter> refused;
    {
        std::lock_guard lock(mutex);
        auto found = std::find_if(waiters.begin(), waiters.end(),
                                  [id](const Waiter& w) { return w.id == id; });
        if (found == waiters.end()) {
            return;  // already granted or refused
        }
        refused.emplace(std::move(*found));
        waiters.erase(found);
    }
    refused->resume(false);
}

}  // namespace sorvela
