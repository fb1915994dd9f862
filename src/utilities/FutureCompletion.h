#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <memory>
#include <optional>
#include <utility>

#include "platform/MainThread.h"

namespace sorvela {

// Calls `done` exactly once with the value `future` ends with, or with a default value
// when it ends cancelled, failed or without a result. It runs on the thread that finishes
// the future (at once when it has finished already), so `done` must be quick.
template <class T, class F>
void whenFinished(QFuture<T> future, F done) {
    auto shared = std::make_shared<F>(std::move(done));
    future
        .then(QtFuture::Launch::Sync,
              [shared](QFuture<T> finished) {
                  T value{};
                  try {
                      if (finished.resultCount() > 0) {
                          value = finished.result();
                      }
                  } catch (...) {
                      // A failed producer counts as one that produced nothing.
                  }
                  (*shared)(std::move(value));
              })
        .onCanceled([shared] { (*shared)(T{}); });
}

// Calls `apply(result)` on the main thread once `future` has finished, with a default
// value when it ended cancelled or failed, unless `receiver` is gone by then. Call it on
// the main thread, where `receiver` lives: the guard is taken here and only read there,
// so the thread that finishes the future never touches an object that may be going away.
template <class T, class F>
void applyWhenFinished(QFuture<T> future, QObject* receiver, F apply) {
    struct Guarded {
        QPointer<QObject> receiver;
        F apply;
    };
    auto guarded = std::make_shared<Guarded>(Guarded{receiver, std::move(apply)});
    whenFinished(std::move(future), [guarded](T result) {
        MainThread::post([guarded, result = std::move(result)]() mutable {
            if (guarded->receiver) {
                guarded->apply(std::move(result));
            }
        });
    });
}

// Calls `done` on the main thread once `future` has ended, however it ended (at the next
// turn of the event loop when it has ended already, or never started). Never calls it
// when `context` is gone by then. Call it on the main thread, where `context` lives: the
// guard on `context` is taken here and only read there, so the thread that ends the
// future never touches an object that may be going away.
template <class F>
void whenEnded(QFuture<void> future, QObject* context, F done) {
    struct Guarded {
        QPointer<QObject> context;
        F done;
    };
    auto guarded = std::make_shared<Guarded>(Guarded{context, std::move(done)});
    auto post = [guarded] {
        MainThread::post([guarded] {
            if (guarded->context) {
                guarded->done();
            }
        });
    };
    future.then(QtFuture::Launch::Sync, [post](QFuture<void>) { post(); }).onCanceled(post);
}

// The guarded form of `future.then(receiver, apply)`: calls `apply(result)` on the main
// thread once `future` has produced a result, unless `receiver` is gone by then. Nothing
// is applied when it ended cancelled or failed. The returned future finishes once that is
// settled, so work chained behind it waits for `apply`. Call it on the main thread, where
// `receiver` lives: the guard is taken here and only read there, so the thread that
// finishes `future` never touches an object that may be going away (which Qt's own
// context continuation does).
template <class T, class F>
QFuture<void> thenOnMainThread(QFuture<T> future, QObject* receiver, F apply) {
    struct Guarded {
        QPointer<QObject> receiver;
        F apply;
        QPromise<void> settled;
    };
    auto guarded = std::make_shared<Guarded>(Guarded{receiver, std::move(apply), {}});
    guarded->settled.start();
    QFuture<void> settled = guarded->settled.future();
    future
        .then(QtFuture::Launch::Sync,
              [guarded](QFuture<T> finished) {
                  std::optional<T> value;
                  try {
                      if (finished.resultCount() > 0) {
                          value = finished.result();
                      }
                  } catch (...) {
                      // A failed producer has nothing to apply.
                  }
                  MainThread::post([guarded, value = std::move(value)]() mutable {
                      if (value && guarded->receiver) {
                          guarded->apply(std::move(*value));
                      }
                      guarded->settled.finish();
                  });
              })
        .onCanceled([guarded] { MainThread::post([guarded] { guarded->settled.finish(); }); });
    return settled;
}

}  // namespace sorvela
