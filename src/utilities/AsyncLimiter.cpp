#include "utilities/AsyncLimiter.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

namespace sorvela {

namespace {

// One thread that calls the expiry of every hold whose time has come. It only gives
// slots back, which takes a lock for a moment, so one thread serves every limiter.
class ExpiryClock {
public:
    static ExpiryClock& shared() {
        static ExpiryClock* clock = new ExpiryClock;  // lives for the process
        return *clock;
    }

    quint64 schedule(std::chrono::steady_clock::time_point when, std::function<void()> expired) {
        std::lock_guard lock(mutex_);
        if (!started_) {
            try {
                std::thread([this] { loop(); }).detach();
                started_ = true;
            } catch (const std::system_error&) {
                // No thread to be had now (a machine at its process limit): slots are
                // then held until their operations end, and a later hold tries again.
            }
        }
        const quint64 id = nextId_++;
        pending_.emplace(id, Entry{when, std::move(expired)});
        wake_.notify_one();
        return id;
    }

    void cancel(quint64 id) {
        std::lock_guard lock(mutex_);
        pending_.erase(id);
    }

private:
    struct Entry {
        std::chrono::steady_clock::time_point when;
        std::function<void()> expired;
    };

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(),
                                         [](const auto& a, const auto& b) {
                                             return a.second.when < b.second.when;
                                         });
            if (next == pending_.end()) {
                wake_.wait(lock);
                continue;
            }
            // A copy: the entry may be cancelled while this thread waits.
            const auto when = next->second.when;
            if (std::chrono::steady_clock::now() < when) {
                wake_.wait_until(lock, when);
                continue;
            }
            std::function<void()> expired = std::move(next->second.expired);
            pending_.erase(next);
            lock.unlock();
            expired();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    std::map<quint64, Entry> pending_;
    quint64 nextId_ = 1;
};

}  // namespace

quint64 AsyncLimiter::State::scheduleExpiry(std::function<void()> expired) {
    if (!holdLimit) {
        return 0;
    }
    return ExpiryClock::shared().schedule(std::chrono::steady_clock::now() + *holdLimit,
                                          std::move(expired));
}

void AsyncLimiter::State::cancelExpiry(quint64 id) {
    if (id != 0) {
        ExpiryClock::shared().cancel(id);
    }
}

AsyncLimiter::AsyncLimiter(int limit, TaskExecutor& executor,
                           std::optional<std::chrono::milliseconds> holdLimit)
    : state_(std::make_shared<State>(std::max(limit, 1), executor, holdLimit)) {}

void AsyncLimiter::acquire(PriorityHandle priority, std::stop_token token, Resume resume) {
    state_->acquire(std::move(priority), std::move(token), std::move(resume));
}

QFuture<bool> AsyncLimiter::acquire(Priority priority, std::stop_token token) {
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    state_->acquire(handle(priority), std::move(token), [promise](bool granted) {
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
                                              return w.priority->get() == priority;
                                          }));
}

void AsyncLimiter::State::acquire(PriorityHandle priority, std::stop_token token, Resume resume) {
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
            waiters.push_back(
                Waiter{id, std::move(priority), std::move(resume), std::move(onCancel)});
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
                                 [](const Waiter& w) { return w.priority->get() == Priority::high; });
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
