// The grid's thumbnail workload: 500 photos (camera-sized JPEGs and the sample RAW files,
// repeated under distinct names) asked for at 256 pixels through ThumbnailService the way
// a grid asks: the visible cells first, then a prefetch of everything else. Reported:
// thumbnails per second, how soon the visible cells were filled, and the process's peak
// memory. The reference decodes the same files directly on two threads, the most the
// two card-read slots can ever do.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "services/ThumbnailService.h"
#include "support/PhotoLikeJpeg.h"

namespace {

constexpr int photoCount = 500;
constexpr int visibleCells = 48;  // an 8 × 6 grid on a large screen
constexpr int cellSize = 256;
constexpr int distinctJpegs = 8;

void writeCameraSizedJpeg(const QString& path, int seed) {
    sorvela::bench::writePhotoLikeJpeg(path, 6000, 4000, seed);
}

double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// The 500 photo paths, made once: alternately a generated JPEG and a sample RAW file,
// each under a name of its own (symbolic links), so every one is a separate cache key.
class Photos {
public:
    Photos() {
        // The large source images are drawn in a child process so that their memory
        // does not count in this process's peak.
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < distinctJpegs; ++i) {
                writeCameraSizedJpeg(sourcePath(i), i + 1);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);

        QStringList raws;
        const QDir rawFolder(QStringLiteral(SORVELA_SHARED_TESTDATA "/raw"));
        for (const QFileInfo& file : rawFolder.entryInfoList(QDir::Files, QDir::Name)) {
            raws << file.absoluteFilePath();
        }
        rawCount_ = raws.size();
        for (int i = 0; i < photoCount; ++i) {
            const bool raw = !raws.isEmpty() && i % 2 == 1;
            const QString source =
                raw ? raws[(i / 2) % raws.size()] : sourcePath((i / 2) % distinctJpegs);
            const QString link = folder_.filePath(
                QString("IMG_%1.%2").arg(i, 4, 10, QChar('0')).arg(QFileInfo(source).suffix()));
            QFile::link(source, link);
            paths_ << link;
        }
    }

    const QStringList& paths() const { return paths_; }
    int rawCount() const { return rawCount_; }

private:
    QString sourcePath(int i) const { return folder_.filePath(QString("source_%1.jpg").arg(i)); }

    QTemporaryDir folder_;
    QStringList paths_;
    int rawCount_ = 0;
};

const Photos& photos() {
    static const Photos made;
    return made;
}

void BM_GridThumbnails(benchmark::State& state) {
    const QStringList& paths = photos().paths();
    double visibleReadyMs = 0;
    int decoded = 0;
    for (auto _ : state) {
        sorvela::ThumbnailService service;  // a fresh cache and limiter for every pass
        const auto start = std::chrono::steady_clock::now();
        std::vector<QFuture<QImage>> cells;
        for (int i = 0; i < visibleCells; ++i) {
            cells.push_back(service.thumbnail(paths[i], cellSize));
        }
        service.prefetch(paths.mid(visibleCells), cellSize);
        for (auto& cell : cells) {
            cell.waitForFinished();
        }
        visibleReadyMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        while (service.loader().inFlightCount() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        decoded = 0;
        for (const QString& path : paths) {
            decoded += service.cachedThumbnail(path, cellSize).isNull() ? 0 : 1;
        }
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
    state.counters["visible_ready_ms"] =
        benchmark::Counter(visibleReadyMs / double(state.iterations()));
    state.counters["thumbnails_made"] = decoded;
    state.counters["raw_files"] = photos().rawCount();
    state.counters["peak_rss_MB"] = peakMemoryMB();
    state.counters["cores"] = QThread::idealThreadCount();
}
BENCHMARK(BM_GridThumbnails)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decodes and display conversions straight from two threads, no service.
void BM_ReferenceTwoThreadsDirect(benchmark::State& state) {
    const QStringList& paths = photos().paths();
    const sorvela::DecodeSteps decode;
    for (auto _ : state) {
        std::atomic<int> next{0};
        auto worker = [&] {
            for (int i = next++; i < paths.size(); i = next++) {
                benchmark::DoNotOptimize(decode.displayImage(paths[i], cellSize).constBits());
            }
        };
        std::thread first(worker);
        std::thread second(worker);
        first.join();
        second.join();
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
    state.counters["peak_rss_MB"] = peakMemoryMB();
}
BENCHMARK(BM_ReferenceTwoThreadsDirect)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
