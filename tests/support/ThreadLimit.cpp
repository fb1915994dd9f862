/*
 * If the process runs as root, it first becomes the nobody user, since the limit does not bind
 * root. It then sets the soft RLIMIT_NPROC to zero and tests it by starting a thread: a
 * std::system_error means the limit holds. giveBackThreads raises the soft limit to the hard one.
 */
#include "support/ThreadLimit.h"

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace sorvela::test {

bool takeAwayThreads() {
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
            return false;
        }
        // A change of user forbids tracing the process, which the leak check at exit needs.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_NPROC, &limit);
    try {
        // A thread that starts and joins means the limit does not bind here.
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

void giveBackThreads() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NPROC, &limit);
}

}  // namespace sorvela::test
