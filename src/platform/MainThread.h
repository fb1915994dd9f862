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

// Runs `work` on the main thread unless `receiver` has been destroyed by then.
template <class F>
void post(QObject* receiver, F work) {
    post([guard = QPointer<QObject>(receiver), work = std::move(work)]() mutable {
        if (guard) {
            work();
        }
    });
}

}  // namespace MainThread
}  // namespace sorvela
