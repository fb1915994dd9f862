// Copying a card's worth of photos, and a card of many small files: our whole copy job
// (scan, sidecar ratings, plan, copy, sidecars, every copy read back from the disk) against
// `cp -r` followed by `sync`, on the same files on the same disk, with the page cache
// emptied before each (run as root for that). Each iteration runs them back to back, so a
// busy machine weighs on all alike; the counters give the times and the ratios. The
// references: a careful user's verified copy (`cp -r`, `sync`, then every copy read back
// with its cached pages dropped, as the job checks its copies); the plain `cp -r` and
// `sync`; and `cp -r` followed by `sync -f` on the destination, which waits only for the
// destination's file system, as the job does. A re-copy of the card onto the copy it made
// (every file already there, read back from the disk to tell) is weighed against reading
// both sides once from the disk.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/ContentDigest.h"
#include "platform/FileOperations.h"
#include "services/CopyService.h"
#include "services/FileScanner.h"
#include "services/XMPService.h"
#include "support/PhotoLikeJpeg.h"

namespace {

using sorvela::CopyService;

// About as much as the card the copy engine was measured on: 312 MB.
constexpr qint64 cardBytes = 312'000'000;

QStringList filesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(QStringLiteral(SORVELA_SHARED_TESTDATA) + u'/' + folder, QDir::Files);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

// A card of files under DCIM/100CANON, made by `fill` through add().
class Card {
public:
    using Filler = std::function<void(Card&)>;

    explicit Card(const Filler& fill) {
        QDir().mkpath(photos());
        fill(*this);
        ::sync();
    }

    // Copies `original` onto the card as `name`.
    QString add(const QString& original, const QString& name) {
        const QString copy = photos() + u'/' + name;
        if (!QFile::copy(original, copy)) {
            std::abort();
        }
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        bytes_ += QFileInfo(copy).size();
        ready_ = true;
        return copy;
    }
    void rate(const QString& raw, int stars) {
        ratings_.insert(sorvela::FileURL::sidecarURL(raw), *sorvela::Rating::fromRawValue(stars));
    }
    QString scratch(const QString& name) const { return folder_.filePath(name); }

    bool ready() const { return ready_; }
    QString source() const { return folder_.filePath("card"); }
    QString photos() const { return source() + "/DCIM/100CANON"; }
    QString destination() const { return folder_.filePath("copy"); }
    const QHash<QString, sorvela::Rating>& ratings() const { return ratings_; }
    qint64 bytes() const { return bytes_; }

    // Empties the destination and the page cache, so both contenders read from the disk
    // and write into empty memory.
    void reset() const {
        sorvela::FileOperations::removeItem(destination());
        emptyPageCache();
    }

    // Empties the page cache of the card and of the copy, so both contenders read them from
    // the disk.
    void emptyPageCache() const {
        ::sync();
        for (const QString& folder : {source(), destination()}) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const int fd = ::open(it.next().toUtf8().constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                    ::close(fd);
                }
            }
        }
        if (std::FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3\n", drop);
            std::fclose(drop);
        }
    }

private:
    QTemporaryDir folder_{QDir::tempPath() + "/sorvela-copy-bench-XXXXXX"};
    QHash<QString, sorvela::Rating> ratings_;
    qint64 bytes_ = 0;
    bool ready_ = false;
};

// Shots made from the shared camera files under new names, about as much as the card the
// copy engine was measured on: a RAW file and a JPEG file each, every fourth also a HEIF
// file, every other RAW file with a sidecar, every third shot rated.
void fillWithCameraFiles(Card& card) {
    const QStringList raws = filesIn("raw");
    const QStringList jpegs = filesIn("jpeg/camera");
    const QStringList heifs = filesIn("heif");
    const QStringList sidecars = filesIn("xmp-sidecars");
    if (raws.isEmpty() || jpegs.isEmpty() || heifs.isEmpty() || sidecars.isEmpty()) {
        return;
    }
    for (int shot = 0; card.bytes() < cardBytes; ++shot) {
        const QString base = QString("IMG_%1").arg(shot, 4, 10, QChar('0'));
        const QString raw = raws[shot % raws.size()];
        const QString rawCopy = card.add(raw, base + u'.' + QFileInfo(raw).suffix().toUpper());
        card.add(jpegs[shot % jpegs.size()], base + ".JPG");
        if (shot % 4 == 0) {
            card.add(heifs[shot % heifs.size()], base + ".HEIC");
        }
        if (shot % 2 == 0) {
            card.add(sidecars[shot % sidecars.size()], base + ".xmp");
        }
        if (shot % 3 == 0) {
            card.rate(rawCopy, 3);
        }
    }
}

// Many small JPEG files, where the job's cost per file rather than per byte shows.
constexpr int smallFiles = 2000;
constexpr qsizetype smallFileBytes = 20'000;

void fillWithSmallJpegs(Card& card) {
    const QString original = card.scratch("small.jpg");
    sorvela::bench::writePhotoLikeJpeg(original, 96, 64, 1);
    QFile file(original);
    if (!file.open(QIODevice::ReadWrite) || file.size() > smallFileBytes ||
        !file.resize(smallFileBytes)) {
        std::abort();
    }
    file.close();
    for (int n = 0; n < smallFiles; ++n) {
        card.add(original, QString("IMG_%1.JPG").arg(n, 4, 10, QChar('0')));
    }
}

Card& cameraCard() {
    static Card instance(fillWithCameraFiles);
    return instance;
}

Card& smallFilesCard() {
    static Card instance(fillWithSmallJpegs);
    return instance;
}

// What a careful user does after `cp -r` and `sync`: reads every copy back from the disk,
// not from memory, and checksums it. False when a copy cannot be read.
bool readBackFromDisk(const QString& folder) {
    constexpr size_t chunk = 4 << 20;
    std::unique_ptr<char[]> buffer(new char[chunk]);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(it.next().toUtf8().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        sorvela::ContentDigest digest;
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.get(), chunk)) > 0) {
            digest.add(buffer.get(), size_t(got));
        }
        ::close(fd);
        benchmark::DoNotOptimize(digest.value());
        if (got < 0) {
            return false;
        }
    }
    return true;
}

// What the app does from "Copy" to the report: scan the card, read the sidecar ratings,
// plan, copy. The closing sync is the same as cp gets, though the job's files are on the
// device already.
CopyService::Report wholeJob(const Card& files) {
    const QString photos = files.source() + "/DCIM";
    const QList<sorvela::PhotoItem> items = sorvela::FileScanner::collect(photos);
    QStringList sidecars;
    for (const auto& item : items) {
        if (sorvela::MediaKinds::ofPath(item.url) == sorvela::MediaKind::raw) {
            sidecars.append(sorvela::FileURL::sidecarURL(item.url));
        }
    }
    QHash<QString, sorvela::Rating> ratings = sorvela::XMPService::readRatings(sidecars);
    ratings.insert(files.ratings());
    const CopyService service;
    const auto plans = service.planNow(items, files.destination(), photos, false, std::nullopt);
    const auto report =
        service.copy(plans, files.destination(), ratings, [](const CopyService::Progress&) {})
            .result();
    ::sync();
    return report;
}

// How many files the job copied; -1 when it failed any.
qint64 copiedByWholeJob(const Card& files) {
    const CopyService::Report report = wholeJob(files);
    return report.failures.isEmpty() ? report.copied : -1;
}

void jobAgainstCpAndSync(benchmark::State& state, Card& files) {
    if (!files.ready()) {
        state.SkipWithError("the shared test data is missing");
        return;
    }
    const QByteArray copy =
        "cp -r '" + files.source().toUtf8() + "/DCIM' '" + files.destination().toUtf8() + "'";
    const QByteArray command = copy + " && sync";
    const QByteArray commandSyncingOneVolume =
        copy + " && sync -f '" + files.destination().toUtf8() + "'";
    double verifiedSeconds = 0;
    double cpSeconds = 0;
    double cpSyncfsSeconds = 0;
    double jobSeconds = 0;
    auto timed = [&](const QByteArray& shell, bool readBack) {
        files.reset();
        QElapsedTimer clock;
        clock.start();
        const bool done = std::system(shell.constData()) == 0 &&
                          (!readBack || readBackFromDisk(files.destination()));
        return done ? clock.nsecsElapsed() / 1e9 : -1.0;
    };
    for (auto _ : state) {
        const double verified = timed(command, true);
        const double cp = timed(command, false);
        const double cpSyncfs = timed(commandSyncingOneVolume, false);
        if (verified < 0 || cp < 0 || cpSyncfs < 0) {
            state.SkipWithError("cp failed");
            return;
        }
        verifiedSeconds += verified;
        cpSyncfsSeconds += cpSyncfs;
        files.reset();
        QElapsedTimer clock;
        clock.start();
        if (copiedByWholeJob(files) <= 0) {
            state.SkipWithError("the job failed a file");
            return;
        }
        const double job = clock.nsecsElapsed() / 1e9;
        cpSeconds += cp;
        jobSeconds += job;
        state.SetIterationTime(job);
    }
    state.counters["cp_sync_read_s"] =
        benchmark::Counter(verifiedSeconds, benchmark::Counter::kAvgIterations);
    state.counters["cp_sync_s"] = benchmark::Counter(cpSeconds, benchmark::Counter::kAvgIterations);
    state.counters["cp_syncfs_s"] =
        benchmark::Counter(cpSyncfsSeconds, benchmark::Counter::kAvgIterations);
    state.counters["job_s"] = benchmark::Counter(jobSeconds, benchmark::Counter::kAvgIterations);
    state.counters["job_per_cp_sync_read"] = jobSeconds / verifiedSeconds;
    state.counters["job_per_cp"] = jobSeconds / cpSeconds;
    state.counters["job_per_cp_syncfs"] = jobSeconds / cpSyncfsSeconds;
    state.counters["MB"] = double(files.bytes()) / 1e6;
    state.SetBytesProcessed(state.iterations() * files.bytes());
}

// The job run again onto the copy it made: every file is already there, and telling so
// reads the card once and the copy once from the disk. The reference reads both, every
// copy with its cached pages dropped.
void recopyAgainstReadingBoth(benchmark::State& state, Card& files) {
    if (!files.ready()) {
        state.SkipWithError("the shared test data is missing");
        return;
    }
    files.reset();
    if (copiedByWholeJob(files) <= 0) {
        state.SkipWithError("the first copy failed a file");
        return;
    }
    double readSeconds = 0;
    double jobSeconds = 0;
    for (auto _ : state) {
        files.emptyPageCache();
        QElapsedTimer clock;
        clock.start();
        if (!readBackFromDisk(files.source() + "/DCIM") || !readBackFromDisk(files.destination())) {
            state.SkipWithError("a file could not be read");
            return;
        }
        readSeconds += clock.nsecsElapsed() / 1e9;
        files.emptyPageCache();
        clock.start();
        const CopyService::Report report = wholeJob(files);
        const double job = clock.nsecsElapsed() / 1e9;
        if (!report.failures.isEmpty() || report.copied != 0 || report.skipped == 0) {
            state.SkipWithError("the job did not find every file already there");
            return;
        }
        jobSeconds += job;
        state.SetIterationTime(job);
    }
    state.counters["read_both_s"] =
        benchmark::Counter(readSeconds, benchmark::Counter::kAvgIterations);
    state.counters["job_s"] = benchmark::Counter(jobSeconds, benchmark::Counter::kAvgIterations);
    state.counters["job_per_read_both"] = jobSeconds / readSeconds;
    state.counters["MB"] = double(files.bytes()) / 1e6;
    state.SetBytesProcessed(state.iterations() * files.bytes());
}

void BM_WholeJobAgainstCpAndSync(benchmark::State& state) {
    jobAgainstCpAndSync(state, cameraCard());
}

void BM_SmallFilesAgainstCpAndSync(benchmark::State& state) {
    jobAgainstCpAndSync(state, smallFilesCard());
}

void BM_RecopyAlreadyThereAgainstReadingBoth(benchmark::State& state) {
    recopyAgainstReadingBoth(state, cameraCard());
}

BENCHMARK(BM_WholeJobAgainstCpAndSync)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_SmallFilesAgainstCpAndSync)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RecopyAlreadyThereAgainstReadingBoth)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
