#pragma once

#include <QFuture>
#include <QObject>

#include <memory>
#include <utility>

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

// Calls `done` on `context`'s thread once `future` has ended, however it ended (at the
// next turn of the event loop when it has ended already, or never started). Never calls
// it when `context` is gone by then.
template <class F>
void whenEnded(QFuture<void> future, QObject* context, F done) {
    auto shared = std::make_shared<F>(std::move(done));
    future.then(context, [shared](QFuture<void>) { (*shared)(); }).onCanceled(context, [shared] {
        (*shared)();
    });
}

}  // namespace sorvela
