#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/MainThread.h"
#include "platform/TaskExecutor.h"
#include "utilities/FutureCompletion.h"

namespace sorvela {

// The loading work of one view (a grid cell, a filmstrip tile, the loupe's image, a preset
// tile), identified by a key such as (photo, size bucket) or (photo, look revision).
//
// Starting a load for a new key cancels the one before it: its stop token stops, and none
// of its results is applied any more. Results are handed to the main thread and applied
// there only while their load is still the current one, and only while this object and
// its owner (the view) exist. So a superseded load can never overwrite what its successor
// shows, and a view that has gone is never called back.
//
//     load_.restart(LoadKey{url, bucket});
//     load_.deliver(thumbnails.thumbnail(url, size, load_.token()),
//                   [this](QImage image) { show(image); });
//
// Main thread only. `Key` needs `==`.
template <class Key>
class KeyedTask {
public:
    explicit KeyedTask(QObject* owner = nullptr) : owner_(owner) {}
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Begins a load for `key` unless it is already the current one: the running load is
    // cancelled and a new generation starts. Returns whether a new load began; the caller
    // then starts its work with token() and hands its results to deliver().
    bool restart(const Key& key) {
        if (key_ && *key_ == key) {
            return false;
        }
        begin();
        key_ = key;
        return true;
    }

    // Cancels the current load, if any, and forgets its key; the next restart() with any
    // key begins a new load.
    void cancel() {
        if (current_) {
            current_->stop.request_stop();
            current_.reset();
        }
        key_.reset();
    }

    bool isRunning() const { return key_.has_value(); }
    const std::optional<Key>& key() const { return key_; }
    // Counts the loads begun so far; a stale result carries an older number.
    quint64 generation() const { return generation_; }
    // The current load's stop token; a stopped token when nothing runs.
    std::stop_token token() const { return current_ ? current_->stop.get_token() : stopped(); }

    // Calls `apply(result)` on the main thread once `future` has finished, if the load that
    // is current now is still current then. A future that ends cancelled or failed hands
    // over a default-made value (a null image, an empty optional), so that a step waiting
    // for it still learns that it ended.
    template <class T, class Apply>
    void deliver(QFuture<T> future, Apply apply) {
        if (!current_) {
            return;
        }
        auto hand = std::make_shared<Hand<T, Apply>>(current_, owner_, std::move(apply));
        whenFinished(std::move(future),
                     [hand](T result) { Hand<T, Apply>::post(hand, std::move(result)); });
    }

    // Runs `work` on the task pool with this load's stop token and delivers its result.
    template <class Work, class Apply>
    void run(TaskPriority priority, Work work, Apply apply) {
        if (!current_) {
            return;
        }
        deliver(TaskExecutor::shared().run(priority, std::move(work), token()), std::move(apply));
    }

private:
    struct Load {
        std::stop_source stop;
    };

    // Carries one result to the main thread and applies it there if its load is current.
    template <class T, class Apply>
    struct Hand {
        Hand(const std::shared_ptr<Load>& load, QObject* owner, Apply apply)
            : load(load), owner(owner), hasOwner(owner != nullptr), apply(std::move(apply)) {}

        static void post(std::shared_ptr<Hand> self, T result) {
            MainThread::post([self = std::move(self), result = std::move(result)]() mutable {
                const std::shared_ptr<Load> alive = self->load.lock();
                if (!alive || alive->stop.stop_requested() || (self->hasOwner && !self->owner)) {
                    return;
                }
                self->apply(std::move(result));
            });
        }

        std::weak_ptr<Load> load;
        QPointer<QObject> owner;
        bool hasOwner;
        Apply apply;
    };

    void begin() {
        if (current_) {
            current_->stop.request_stop();
        }
        current_ = std::make_shared<Load>();
        ++generation_;
    }

    static std::stop_token stopped() {
        static const std::stop_token token = [] {
            std::stop_source source;
            source.request_stop();
            return source.get_token();
        }();
        return token;
    }

    QPointer<QObject> owner_;
    std::optional<Key> key_;
    std::shared_ptr<Load> current_;
    quint64 generation_ = 0;
};

}  // namespace sorvela
