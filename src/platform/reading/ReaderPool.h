#pragma once

#include <QString>

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/BootClock.h"
#include "platform/reading/ReaderLimits.h"
#include "platform/reading/ReaderProtocol.h"

namespace sorvela {

class ReaderProcess;

// The reader processes that read card files for the app, and the supervisor that starts
// them and holds them to their limits.
//
// A read takes an idle reader, or has a new one started, so a reader only ever holds one
// read and one slow file never delays another; readers are as many as the reads the app
// runs at once. A reader that passes a limit is killed; one that dies in any way (a
// crash, a kill, a stack overflow) ends its read with none and is replaced by the next
// read. Readers are started and watched by one thread of the pool's own, which lives as
// long as the pool: a reader dies with the thread that started it.
class ReaderPool {
public:
    explicit ReaderPool(ReaderLimits limits, QString executable = readerExecutable());
    // Kills every reader. No read may still be running.
    ~ReaderPool();
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // Has `count` readers started in the background, so that the first reads find them
    // ready. Returns at once.
    void prestart(int count);

    // Runs `request` in a reader and waits for its answer on the calling thread. None when
    // the calling task is cancelled before it starts, when no reader can be had, or when
    // the reader failed or passed a limit.
    std::optional<ReaderProtocol::Result> read(const ReaderProtocol::Request& request);

    // The ids of the readers reading a file now, and of all readers alive.
    std::vector<pid_t> busyReaders() const;
    std::vector<pid_t> readers() const;

    // `sorvela-reader` beside the running executable.
    static QString readerExecutable();

private:
    struct Idle {
        std::unique_ptr<ReaderProcess> process;
        qint64 residentBytes = 0;
        BootClock::time_point since;
    };
    struct Busy {
        ReaderProcess* process = nullptr;
        qint64 memoryLimit = 0;
        ReaderLimits::Duration cpuAtStart{0};
        ReaderLimits::Duration cpuLimit{0};
        BootClock::time_point startedAt;
        qint64 residentBytes = 0;
        // Set up and handed the request, past its start.
        bool reading = false;
        bool killed = false;
        // Its caller no longer wants the answer.
        bool abandoned = false;
    };
    enum class Outcome { answered, failed, notDelivered };

    std::unique_ptr<ReaderProcess> takeReader();
    Outcome readWith(ReaderProcess& reader, const ReaderProtocol::Request& request,
                     std::optional<ReaderProtocol::Result>& result);
    void giveBack(std::unique_ptr<ReaderProcess> reader, bool healthy);
    void retire(std::unique_ptr<ReaderProcess> reader);

    void supervise();
    void startWanted(std::unique_lock<std::mutex>& lock);
    void watchBusy(std::unique_lock<std::mutex>& lock);
    void endLingering();
    void reapEnded();

    const ReaderLimits limits_;
    const QString executable_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Idle> idle_;
    std::list<Busy> busy_;
    int prestartWanted_ = 0;
    std::deque<std::promise<std::unique_ptr<ReaderProcess>>> startRequests_;
    std::vector<pid_t> ended_;
    bool stopping_ = false;
    std::thread supervisor_;
};

}  // namespace sorvela
