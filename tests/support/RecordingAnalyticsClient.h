#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

#include "platform/AnalyticsClient.h"

namespace sorvela::test {

// An analytics client that keeps what it was told, for tests. Thread-safe: copy jobs send
// their events from pool threads.
class RecordingAnalyticsClient : public AnalyticsClient {
public:
    void initialize(const QString& key) override {
        std::lock_guard lock(mutex_);
        keys_.append(key);
    }
    void track(const QString& name, const QVariantMap& properties) override {
        std::lock_guard lock(mutex_);
        events_.append(name);
        properties_.append(properties);
    }
    QStringList keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    QStringList events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    QList<QVariantMap> properties() const {
        std::lock_guard lock(mutex_);
        return properties_;
    }

private:
    mutable std::mutex mutex_;
    QStringList keys_;
    QStringList events_;
    QList<QVariantMap> properties_;
};

}  // namespace sorvela::test
