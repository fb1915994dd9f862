#include <gtest/gtest.h>

#include <sys/resource.h>

#include "platform/OpenFileLimit.h"
#include "support/ChildProcess.h"

namespace sorvela {
namespace {

// Lowers its soft limit on open files, raises it as the app does at launch and exits 0
// when the soft limit then stands at the hard one.
[[maybe_unused]] const bool raiseOpenFileLimit =
    test::registerChildWork("raise-open-file-limit", [](const QStringList&) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t hard = limit.rlim_max;
        limit.rlim_cur = 64;
        if (hard <= 64 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0 || OpenFileLimit::soft() != 64) {
            return 2;
        }
        OpenFileLimit::raiseToHardLimit();
        ::getrlimit(RLIMIT_NOFILE, &limit);
        return limit.rlim_cur == hard && OpenFileLimit::soft() == qint64(hard) ? 0 : 1;
    });

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
    const pid_t child = test::startChild("raise-open-file-limit", {});
    ASSERT_GT(child, 0);
    EXPECT_EQ(test::waitForChild(child), 0);
}

}  // namespace
}  // namespace sorvela
