/*
 * Runs each card-file read in a reader process of its own and keeps one supervisor thread that
 * starts readers and holds them to their limits. A caller's thread takes an idle reader, or queues
 * a promise that the supervisor fulfils with a fresh one. It enters the reader in `busy_`, sends
 * the request, waits for its frames, then returns the reader to `idle_` or retires it. The
 * supervisor loop starts wanted readers, samples busy ones from /proc, ends idle ones that linger
 * and reaps ended ids. Every list is shared under `mutex_`, with `changed_` waking the supervisor.
 * `busy_` is a `std::list` so the iterator a read holds stays valid while other entries come and
 * go.
 */
#include "platform/reading/ReaderPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "platform/CurrentTask.h"
#include "platform/reading/ReaderProcess.h"
#include "platform/reading/ReaderSocket.h"

namespace sorvela {

using ReaderProtocol::FrameKind;
using ReaderProtocol::Operation;

// `supervisor_` is the last member, so its thread begins `supervise` only once the mutex, lists
// and limits it uses exist.
ReaderPool::ReaderPool(ReaderLimits limits, QString executable)
    : limits_(limits), executable_(std::move(executable)), supervisor_([this] { supervise(); }) {}

ReaderPool::~ReaderPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The wake lets the supervisor's wait see `stopping_` at once; the join comes before `idle_`
    // is touched, so the two threads never use the lists together.
    changed_.notify_all();
    supervisor_.join();
    // Killed with the supervisor's thread already; their exits are collected here.
    std::vector<pid_t> ended;
    {
        std::lock_guard lock(mutex_);
        for (Idle& idle : idle_) {
            ended_.push_back(idle.process->pid());
        }
        idle_.clear();
        ended.swap(ended_);
    }
    for (const pid_t pid : ended) {
        // Retries every `pollInterval` until `reap` reports the process's exit collected.
        while (!ReaderProcess::reap(pid)) {
            std::this_thread::sleep_for(limits_.pollInterval);
        }
    }
}

QString ReaderPool::readerExecutable() {
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return self.dir().filePath(QStringLiteral("sorvela-reader"));
}

void ReaderPool::prestart(int count) {
    {
        std::lock_guard lock(mutex_);
        // Taking the max keeps repeated calls from piling up: with 1 reader idle and nothing
        // pending, `prestart(2)` asks for 1 more, and asking again leaves it at 1.
        prestartWanted_ = std::max(prestartWanted_, count - int(idle_.size()));
    }
    changed_.notify_all();
}

std::vector<pid_t> ReaderPool::busyReaders() const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> pids;
    for (const Busy& busy : busy_) {
        if (busy.reading) {
            pids.push_back(busy.process->pid());
        }
    }
    return pids;
}

std::vector<pid_t> ReaderPool::readers() const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> pids;
    for (const Busy& busy : busy_) {
        pids.push_back(busy.process->pid());
    }
    for (const Idle& idle : idle_) {
        pids.push_back(idle.process->pid());
    }
    return pids;
}

std::optional<ReaderProtocol::Result> ReaderPool::read(const ReaderProtocol::Request& request) {
    // A reader that died while idle cannot take the request at all; a fresh one can.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (CurrentTask::isCancelled()) {
            return std::nullopt;
        }
        std::unique_ptr<ReaderProcess> reader = takeReader();
        if (!reader) {
            return std::nullopt;
        }
        std::optional<ReaderProtocol::Result> result;
        const Outcome outcome = readWith(*reader, request, result);
        // Only a reader that answered may go back to idle; one that failed or took nothing is
        // retired.
        giveBack(std::move(reader), outcome == Outcome::answered);
        if (outcome != Outcome::notDelivered) {
            return result;
        }
    }
    return std::nullopt;
}

std::unique_ptr<ReaderProcess> ReaderPool::takeReader() {
    std::future<std::unique_ptr<ReaderProcess>> started;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            // The most recently used one: its pages are the warmest.
            std::unique_ptr<ReaderProcess> reader = std::move(idle_.back().process);
            idle_.pop_back();
            return reader;
        }
        // The supervisor fulfils this promise in `startWanted`, with null when the start fails or
        // the pool stops; then this returns null.
        startRequests_.emplace_back();
        started = startRequests_.back().get_future();
    }
    changed_.notify_all();
    return started.get();
}

ReaderPool::Outcome ReaderPool::readWith(ReaderProcess& reader,
                                         const ReaderProtocol::Request& request,
                                         std::optional<ReaderProtocol::Result>& result) {
    const bool decode = ReaderProtocol::decodes(request.operation);
    // Watched from here on: a reader that never finishes its start is killed too.
    std::list<Busy>::iterator busy;
    {
        std::lock_guard lock(mutex_);
        // Until the reader reports ready it runs under the decode memory and the structure CPU
        // limit, with `cpuAtStart` 0 and `reading` false, so a start that hangs or grows is killed
        // but the reader is not listed as reading.
        Busy entry;
        entry.process = &reader;
        entry.memoryLimit = limits_.decodeMemory;
        entry.cpuLimit = limits_.structureCpu;
        entry.startedAt = BootClock::now();
        busy = busy_.insert(busy_.end(), entry);
    }
    changed_.notify_all();
    const std::optional<ReaderProcess::Usage> start =
        reader.awaitReady() ? reader.usage() : std::nullopt;
    {
        std::lock_guard lock(mutex_);
        // A structure read's memory limit is relative: a reader holding 40 MiB at its start may
        // reach 40 + 256 = 296 MiB. A decode gets 1 GiB in all. `startedAt` restarts so the wall
        // ceiling and the abandon grace count from the request.
        if (start && !busy->killed) {
            busy->memoryLimit = decode ? limits_.decodeMemory
                                       : start->residentBytes + limits_.structureMemory;
            busy->cpuAtStart = start->cpu;
            busy->cpuLimit = decode ? limits_.decodeCpuBase : limits_.structureCpu;
            busy->startedAt = BootClock::now();
            busy->residentBytes = start->residentBytes;
            busy->reading = true;
        } else {
            // A reader killed or unreadable before it took the request reports `notDelivered`, so
            // `read` tries another.
            busy_.erase(busy);
            return Outcome::notDelivered;
        }
    }

    // A caller that no longer wants the answer (its photo scrolled away, the loupe moved on)
    // leaves the read to the supervisor, which ends it unless it is about done.
    CurrentTask::CancellationHandler onCancel = CurrentTask::onCancel([this, busy] {
        std::lock_guard lock(mutex_);
        busy->abandoned = true;
    });
    Outcome outcome = Outcome::failed;
    // A send that fails means the request never reached the reader, which allows the retry.
    if (!ReaderSocket::send(reader.socket(), ReaderProtocol::encode(request))) {
        outcome = Outcome::notDelivered;
    } else {
        bool declared = false;
        // `receive` gives none once the socket closes, as when the reader dies; the outcome then
        // stays `failed`.
        while (std::optional<Frame> frame = ReaderSocket::receive(reader.socket())) {
            // A decode is granted its time once, by the picture its file declares.
            if (frame->kind == quint32(FrameKind::declared) && decode && !declared) {
                const std::optional<qint64> pixels = ReaderProtocol::decodeDeclared(*frame);
                if (!pixels) {
                    break;
                }
                declared = true;
                std::lock_guard lock(mutex_);
                // Example: 24,000,000 declared pixels give 2000 + 150 × 24 = 5600 ms; 200,000,000
                // give 32,000 ms, capped at 18,000.
                busy->cpuLimit = limits_.decodeCpuFor(*pixels);
                continue;
            }
            // Any other frame, a second declaration included, is taken as the answer; one that
            // does not decode leaves the read failed.
            result = ReaderProtocol::decodeResult(request.operation, *frame);
            if (result) {
                outcome = Outcome::answered;
            }
            break;
        }
    }
    // The handler captures `busy`, so it is dropped before that entry is erased.
    onCancel.reset();
    std::lock_guard lock(mutex_);
    // A reader the supervisor killed may still have answered in time; its answer stands
    // only when it came within the limits.
    if (busy->killed) {
        outcome = Outcome::failed;
        result.reset();
    }
    busy_.erase(busy);
    return outcome;
}

void ReaderPool::giveBack(std::unique_ptr<ReaderProcess> reader, bool healthy) {
    // Usage is asked only of a healthy reader; one holding more than `idleMemory` (160 MiB by
    // default) is retired.
    const std::optional<ReaderProcess::Usage> usage =
        healthy ? reader->usage() : std::nullopt;
    // One that keeps much of a large read after it is replaced by a fresh one.
    if (!usage || usage->residentBytes > limits_.idleMemory) {
        retire(std::move(reader));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The recorded resident size counts toward the total memory `watchBusy` checks.
        idle_.push_back({std::move(reader), usage->residentBytes, BootClock::now()});
    }
    changed_.notify_all();
}

void ReaderPool::retire(std::unique_ptr<ReaderProcess> reader) {
    // The pid is taken before the process object is destroyed and kept in `ended_` until reaped,
    // so the id cannot be reused while `watchBusy` may still sample it.
    const pid_t pid = reader->pid();
    reader.reset();
    std::lock_guard lock(mutex_);
    ended_.push_back(pid);
}

void ReaderPool::supervise() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        startWanted(lock);
        if (!busy_.empty()) {
            watchBusy(lock);
        }
        lock.unlock();
        endLingering();
        reapEnded();
        lock.lock();
        const bool watching = !busy_.empty();
        // With busy readers it wakes every `pollInterval`, otherwise every `idleLinger`. It wakes
        // early on a stop, a start request, a prestart, or a read that became busy while nothing
        // was watched.
        changed_.wait_for(lock, watching ? limits_.pollInterval : limits_.idleLinger, [&] {
            return stopping_ || !startRequests_.empty() || prestartWanted_ > 0 ||
                   (!watching && !busy_.empty());
        });
    }
    // The readers end with this thread; whoever still waits for one gets none.
    for (auto& request : startRequests_) {
        // Fulfilling these releases callers blocked in `takeReader`'s `get`.
        request.set_value(nullptr);
    }
    startRequests_.clear();
}

void ReaderPool::startWanted(std::unique_lock<std::mutex>& lock) {
    while (!stopping_ && (!startRequests_.empty() || prestartWanted_ > 0)) {
        // Reads waiting for a reader are served before any prestart. The lock is released while a
        // process starts, so reads and giveBacks go on meanwhile.
        const bool forRead = !startRequests_.empty();
        lock.unlock();
        std::unique_ptr<ReaderProcess> reader = ReaderProcess::start(executable_);
        if (!reader) {
            qWarning("The card file reader %s could not be started",
                     qPrintable(executable_));
        }
        lock.lock();
        if (forRead) {
            // Only this thread pops `startRequests_` and callers only push at the back, so the
            // front is still the request this start was for.
            std::promise<std::unique_ptr<ReaderProcess>> request = std::move(startRequests_.front());
            startRequests_.pop_front();
            request.set_value(std::move(reader));
        } else {
            --prestartWanted_;
            if (reader) {
                idle_.push_back({std::move(reader), 0, BootClock::now()});
            } else {
                // One failed start stops further prestarts; a read that wants a reader still tries
                // its own.
                prestartWanted_ = 0;
            }
        }
    }
}

void ReaderPool::watchBusy(std::unique_lock<std::mutex>& lock) {
    std::vector<pid_t> pids;
    for (const Busy& busy : busy_) {
        if (!busy.killed) {
            pids.push_back(busy.process->pid());
        }
    }
    // /proc is read without the lock. A read that ends meanwhile leaves busy_ and its
    // sample is dropped; its reader's id is not reused before this thread reaps it.
    lock.unlock();
    std::vector<std::pair<pid_t, std::optional<ReaderProcess::Usage>>> samples;
    for (const pid_t pid : pids) {
        samples.emplace_back(pid, ReaderProcess::usageOf(pid));
    }
    lock.lock();

    const BootClock::time_point now = BootClock::now();
    qint64 total = 0;
    // The total begins with what idle readers held when given back, since only busy ones are
    // sampled.
    for (const Idle& idle : idle_) {
        total += idle.residentBytes;
    }
    Busy* largest = nullptr;
    for (Busy& busy : busy_) {
        const auto sample = std::find_if(samples.begin(), samples.end(), [&](const auto& s) {
            return s.first == busy.process->pid();
        });
        // A sample missing or empty means the read left `busy_` meanwhile or its usage could not
        // be read; it is skipped this pass.
        if (busy.killed || sample == samples.end() || !sample->second) {
            continue;
        }
        const ReaderProcess::Usage& usage = *sample->second;
        busy.residentBytes = usage.residentBytes;
        if (usage.residentBytes > busy.memoryLimit ||
            usage.cpu - busy.cpuAtStart > busy.cpuLimit ||
            now - busy.startedAt > limits_.wallCeiling ||
            (busy.abandoned && now - busy.startedAt > limits_.abandonedGrace)) {
            busy.process->kill();
            busy.killed = true;
            continue;
        }
        total += usage.residentBytes;
        if (!largest || usage.residentBytes > largest->residentBytes) {
            largest = &busy;
        }
    }
    // Only the largest surviving reader is killed per pass; the next poll checks the total again.
    if (largest && total > limits_.totalMemory) {
        largest->process->kill();
        largest->killed = true;
    }
}

void ReaderPool::endLingering() {
    std::vector<std::unique_ptr<ReaderProcess>> ending;
    {
        std::lock_guard lock(mutex_);
        const BootClock::time_point now = BootClock::now();
        // The oldest idle ones go first; the most recently used stay.
        while (int(idle_.size()) > limits_.keptIdle &&
               now - idle_.front().since >= limits_.idleLinger) {
            ending.push_back(std::move(idle_.front().process));
            idle_.erase(idle_.begin());
        }
    }
    for (auto& reader : ending) {
        // `retire` locks `mutex_` itself, so it is called after the scope above released it.
        retire(std::move(reader));
    }
}

void ReaderPool::reapEnded() {
    std::lock_guard lock(mutex_);
    // Each pid whose exit is collected leaves the list; the others are retried on the next pass.
    std::erase_if(ended_, [](pid_t pid) { return ReaderProcess::reap(pid); });
}

}  // namespace sorvela
