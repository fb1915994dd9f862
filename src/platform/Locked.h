#pragma once

#include <mutex>
#include <utility>

namespace sorvela {

// A value that is only ever touched under its own mutex.
//
//     Locked<Cache> cache;
//     cache.withLock([&](Cache& c) { c.insert(key, value); });
template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    template <class F>
    decltype(auto) withLock(F&& body) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(body)(value_);
    }

    template <class F>
    decltype(auto) withLock(F&& body) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(body)(value_);
    }

    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace sorvela
