#include "utilities/ImageLoader.h"

#include <utility>

#include "utilities/FutureCompletion.h"

namespace sorvela {

ImageLoader::ImageLoader(std::shared_ptr<ImageCache> cache, TaskExecutor& executor)
    : state_(std::make_shared<State>(std::move(cache), executor)) {}

QImage ImageLoader::cached(const QString& key) const { return state_->cache->image(key); }

QFuture<QImage> ImageLoader::load(const QString& key, TaskPriority priority, Work work,
                                  std::stop_token token) {
    if (QImage hit = state_->cache->image(key); !hit.isNull()) {
        return QtFuture::makeReadyFuture(hit);
    }

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> result = promise->future();
    std::shared_ptr<InFlight> started;
    {
        std::lock_guard lock(state_->mutex);
        std::shared_ptr<InFlight>& request = state_->inFlight[key];
        if (!request) {
            request = std::make_shared<InFlight>();
            request->id = state_->nextId++;
            // Read before the decode starts: a removeAll() from here on keeps this
            // request's result out of the cache.
            request->cacheGeneration = state_->cache->generation();
            started = request;
        }
        ++request->waiters;
        // A caller that is cancelled leaves the request but keeps waiting for its
        // result. The handler may run on any thread (at once, here, when the token is
        // already stopped), so it only schedules the leaving.
        std::unique_ptr<CancelHandler> onCancel;
        if (token.stop_possible()) {
            onCancel = std::make_unique<CancelHandler>(
                token, std::function<void()>([weak = std::weak_ptr<State>(state_), key,
                                              id = request->id] {
                    if (auto state = weak.lock()) {
                        state->executor.post(TaskPriority::userInitiated, [state, key, id] {
                            waiterCancelled(*state, key, id);
                        });
                    }
                }));
        }
        request->callers.push_back(Caller{promise, std::move(onCancel)});
    }
    if (started) {
        start(state_, key, std::move(started), priority, std::move(work));
    }
    return result;
}

void ImageLoader::prefetch(const QString& key, Work work) {
    if (!state_->cache->image(key).isNull()) {
        return;
    }
    // No token: a prefetch is never cancelled, so its request stays until the work ends.
    (void)load(key, TaskPriority::utility, std::move(work), std::stop_token{});
}

std::optional<ImageLoader::Request> ImageLoader::inFlight(const QString& key) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->inFlight.constFind(key);
    if (found == state_->inFlight.constEnd()) {
        return std::nullopt;
    }
    return Request{found.value()->id, found.value()->waiters};
}

int ImageLoader::inFlightCount() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->inFlight.size());
}

void ImageLoader::start(const std::shared_ptr<State>& state, const QString& key,
                        std::shared_ptr<InFlight> request, TaskPriority priority, Work work) {
    std::stop_token token = request->stop.get_token();
    state->executor.post(
        priority,
        [state, key, request = std::move(request), work = std::move(work)] {
            QFuture<QImage> produced;
            if (CurrentTask::isCancelled()) {
                // Every caller left before the decode began.
                produced = QtFuture::makeReadyFuture(QImage());
            } else {
                try {
                    produced = work();
                } catch (...) {
                    produced = QtFuture::makeReadyFuture(QImage());
                }
            }
            whenFinished(produced, [state, key, request](QImage image) {
                finish(*state, key, *request, image);
            });
        },
        std::move(token));
}

void ImageLoader::finish(State& state, const QString& key, InFlight& request,
                         const QImage& image) {
    std::vector<Caller> callers;
    {
        std::lock_guard lock(state.mutex);
        callers.swap(request.callers);
        const auto current = state.inFlight.find(key);
        // A request abandoned by all its callers (and maybe replaced by a newer one)
        // answers its callers but never fills the cache. Caching and forgetting happen
        // together under the lock, so a concurrent load() finds the image or the request
        // and never starts a second decode.
        if (current != state.inFlight.end() && current.value().get() == &request) {
            if (!image.isNull()) {
                state.cache->setImageIfCurrent(key, image, request.cacheGeneration);
            }
            state.inFlight.erase(current);
        }
    }
    for (Caller& caller : callers) {
        caller.onCancel.reset();
        caller.promise->addResult(image);
        caller.promise->finish();
    }
}

void ImageLoader::waiterCancelled(State& state, const QString& key, quint64 id) {
    std::stop_source abandoned;
    {
        std::lock_guard lock(state.mutex);
        const auto current = state.inFlight.find(key);
        if (current == state.inFlight.end() || current.value()->id != id) {
            return;
        }
        if (--current.value()->waiters >= 1) {
            return;
        }
        abandoned = current.value()->stop;
        state.inFlight.erase(current);
    }
    // Outside the lock: stopping runs the work's cancellation handlers right here.
    abandoned.request_stop();
}

}  // namespace sorvela
