#pragma once

#include <time.h>

#include <chrono>

namespace sorvela {

// A monotonic clock that keeps counting while the computer sleeps, so that a copy that
// spans a lid close reports the time it really took.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        struct timespec stamp {};
        ::clock_gettime(CLOCK_BOOTTIME, &stamp);
        return time_point(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
    }
};

}  // namespace sorvela
