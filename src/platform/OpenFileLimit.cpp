/*
 * Reads this process's open-file limit with getrlimit, and raises it with setrlimit; an infinite,
 * unreadable or oversized soft limit reads as the largest qint64.
 */
#include "platform/OpenFileLimit.h"

#include <sys/resource.h>

#include <limits>

namespace sorvela::OpenFileLimit {

void raiseToHardLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return;
    }
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

qint64 soft() {
    constexpr auto unlimited = std::numeric_limits<qint64>::max();
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return unlimited;
    }
    // rlim_t is unsigned, so a soft limit above qint64's maximum is clamped rather than turning
    // negative.
    return limit.rlim_cur > rlim_t(unlimited) ? unlimited : qint64(limit.rlim_cur);
}

}  // namespace sorvela::OpenFileLimit
