#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace sorvela {

// Hops back to the main thread, where models and views live. Posts run in the order
// they were made.
namespace MainThread {

inline bool isCurrent() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

template <class F>
void post(F work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Runs `work` on the main thread unless `receiver` has been destroyed by then. Take the
// guard on the main thread, where `receiver` lives: a worker may only pass it on, since
// guarding an object from another thread races with its destruction.
template <class T, class F>
void post(QPointer<T> receiver, F work) {
    post([receiver = std::move(receiver), work = std::move(work)]() mutable {
        if (receiver) {
            work();
        }
    });
}

}  // namespace MainThread
}  // namespace sorvela
