#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "platform/CurrentTask.h"
#include "platform/TaskExecutor.h"
#include "utilities/ImageCache.h"

namespace sorvela {

// Fills one ImageCache and makes sure each key is decoded at most once at a time: a
// caller asking for a key that is already being decoded waits for that same decode, and
// the decode is cancelled only when every caller waiting for it has gone.
class ImageLoader {
public:
    // The decode of one key. It runs on the executor with the request's stop token as
    // the current task's token and yields a null image when it has nothing. It may finish
    // later (a thumbnail first waits for a card-read slot).
    using Work = std::function<QFuture<QImage>()>;

    explicit ImageLoader(std::shared_ptr<ImageCache> cache,
                         TaskExecutor& executor = TaskExecutor::shared());
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    ImageCache& cache() const { return *state_->cache; }
    // The cache, for work that may outlive this loader.
    std::shared_ptr<ImageCache> sharedCache() const { return state_->cache; }

    // The cached image of `key`, or a null image; never waits.
    QImage cached(const QString& key) const;

    // The image of `key`: the cached one, the result of the decode already running for
    // it, or the result of `work` started now at `priority`. When `token` is stopped the
    // caller leaves the request (it still receives the result); the last caller to leave
    // cancels the decode. A result is cached only when its request is still the key's
    // current one and the cache has not been emptied since the request began.
    QFuture<QImage> load(const QString& key, TaskPriority priority, Work work,
                         std::stop_token token = CurrentTask::token());

    // Starts a utility-priority load that nothing cancels, unless the key is cached. A
    // later load() of the key joins it instead of decoding again.
    void prefetch(const QString& key, Work work);

    // What is being decoded now, for tests and diagnostics.
    struct Request {
        quint64 id;
        qint64 waiters;
    };
    std::optional<Request> inFlight(const QString& key) const;
    int inFlightCount() const;

private:
    using CancelHandler = std::stop_callback<std::function<void()>>;
    struct Caller {
        std::shared_ptr<QPromise<QImage>> promise;
        std::unique_ptr<CancelHandler> onCancel;  // its leaving, while it waits
    };
    // One decode of one key. Its callers are kept here rather than behind the decode's
    // future, which takes a single continuation; they are answered even after every one
    // of them left and the request was dropped from `inFlight`.
    struct InFlight {
        quint64 id;
        quint64 cacheGeneration;
        std::stop_source stop;
        qint64 waiters = 0;
        std::vector<Caller> callers;
    };
    struct State {
        State(std::shared_ptr<ImageCache> cache, TaskExecutor& executor)
            : cache(std::move(cache)), executor(executor) {}
        std::shared_ptr<ImageCache> cache;
        TaskExecutor& executor;
        mutable std::mutex mutex;
        QHash<QString, std::shared_ptr<InFlight>> inFlight;
        quint64 nextId = 1;
    };

    static void start(const std::shared_ptr<State>& state, const QString& key,
                      std::shared_ptr<InFlight> request, TaskPriority priority, Work work);
    static void finish(State& state, const QString& key, InFlight& request,
                       const QImage& image);
    static void waiterCancelled(State& state, const QString& key, quint64 id);

    std::shared_ptr<State> state_;
};

}  // namespace sorvela
