#pragma once

#include <QString>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

#include "platform/reading/UniqueFd.h"

namespace sorvela {

// One reader process as the app sees it: its id and the app's end of its socket. The
// reader reads its requests from descriptor 3 and ends when that socket closes, when
// the thread that started it ends, or when it is killed.
class ReaderProcess {
public:
    // The socket descriptor the reader finds its requests on.
    static constexpr int socketDescriptor = 3;

    // Starts `executable`. The calling thread must live as long as the reader should:
    // the reader is killed when it ends. None when it cannot be started.
    static std::unique_ptr<ReaderProcess> start(const QString& executable);

    // Kills the reader. Its id stays taken until reap() has been given it.
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    pid_t pid() const { return pid_; }
    int socket() const { return socket_.get(); }

    struct Usage {
        qint64 residentBytes = 0;
        std::chrono::milliseconds cpu{0};
    };
    // What the reader holds now and the CPU time all its threads have taken; none once it
    // has ended.
    std::optional<Usage> usage() const { return usageOf(pid_); }
    static std::optional<Usage> usageOf(pid_t pid);

    void kill();

    // Waits until the reader has set itself up; at once after the first time. False when
    // it ended first.
    bool awaitReady();

    // Collects an ended reader's exit; false while it still runs.
    static bool reap(pid_t pid);

private:
    ReaderProcess(pid_t pid, UniqueFd socket);

    pid_t pid_;
    UniqueFd socket_;
    bool ready_ = false;
};

}  // namespace sorvela
