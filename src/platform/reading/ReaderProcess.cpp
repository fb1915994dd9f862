#include "platform/reading/ReaderProcess.h"

#include "platform/reading/ReaderProtocol.h"
#include "platform/reading/ReaderSocket.h"

#include <QFile>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace sorvela {
namespace {

// A /proc file read whole with one read: they are small, and reading them in one go
// gives a consistent sample.
QByteArray procFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return {};
    }
    char buffer[1024];
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer - 1);
    return count > 0 ? QByteArray(buffer, count) : QByteArray();
}

const long pageSize = ::sysconf(_SC_PAGESIZE);
const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);

}  // namespace

ReaderProcess::ReaderProcess(pid_t pid, UniqueFd socket) : pid_(pid), socket_(std::move(socket)) {}

ReaderProcess::~ReaderProcess() {
    kill();
}

std::unique_ptr<ReaderProcess> ReaderProcess::start(const QString& executable) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return nullptr;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    // dup2 onto itself would leave close-on-exec set.
    if (theirs.get() == socketDescriptor) {
        theirs = UniqueFd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, socketDescriptor + 1));
        if (!theirs.valid()) {
            return nullptr;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), socketDescriptor);
    // Nothing else of the app's reaches the reader, whatever its close-on-exec flag.
    posix_spawn_file_actions_addclosefrom_np(&actions, socketDescriptor + 1);

    const QByteArray program = QFile::encodeName(executable);
    // The reader checks that the app that started it is still its parent.
    const std::string parent = std::to_string(::getpid());
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(parent.c_str()),
                         nullptr};
    pid_t pid = 0;
    const int failed =
        ::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return nullptr;
    }
    return std::unique_ptr<ReaderProcess>(new ReaderProcess(pid, std::move(ours)));
}

std::optional<ReaderProcess::Usage> ReaderProcess::usageOf(pid_t pid) {
    const QByteArray statm = procFile(pid, "statm");
    const QByteArray stat = procFile(pid, "stat");
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (statm.isEmpty() || nameEnd < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> sizes = statm.split(' ');
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    // After the name: state (field 3), ..., utime (14) and stime (15).
    constexpr int stateField = 0;
    constexpr int userField = 14 - 3;
    constexpr int systemField = 15 - 3;
    if (sizes.size() < 2 || fields.size() <= systemField || fields[stateField] == "Z") {
        return std::nullopt;
    }
    Usage usage;
    usage.residentBytes = sizes[1].toLongLong() * pageSize;
    const qint64 ticks = fields[userField].toLongLong() + fields[systemField].toLongLong();
    usage.cpu = std::chrono::milliseconds(ticks * 1000 / ticksPerSecond);
    return usage;
}

bool ReaderProcess::awaitReady() {
    if (!ready_) {
        const std::optional<Frame> frame = ReaderSocket::receive(socket());
        ready_ = frame && frame->kind == quint32(ReaderProtocol::FrameKind::ready);
    }
    return ready_;
}

void ReaderProcess::kill() {
    ::kill(pid_, SIGKILL);
}

bool ReaderProcess::reap(pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // An id no longer ours (ECHILD) has nothing left to collect.
    return done == pid || (done < 0 && errno == ECHILD);
}

}  // namespace sorvela
