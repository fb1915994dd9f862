// Quick thumbnails of 200 camera JPEGs: time and bytes read per file, beside reading the
// first 64 KiB of each file in the same run, the least a reader that looks at a file's
// header can cost. Measured with the page cache warm, and cold (each file evicted
// before every pass, so the bytes come from the disk as they would from a card).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/imagesource/FileReader.h"
#include "utilities/ImageDecoder.h"

namespace {

constexpr int fileCount = 200;
const QString sharedData = QStringLiteral(SORVELA_SHARED_TESTDATA);

// 200 distinct files, copies of the shared camera JPEGs of a megabyte or more.
const QStringList& cameraJpegs() {
    static QTemporaryDir folder;
    static const QStringList paths = [] {
        QStringList sources;
        const QDir camera(sharedData + "/jpeg/camera");
        for (const QFileInfo& info : camera.entryInfoList({"*.jpg"}, QDir::Files, QDir::Name)) {
            if (info.size() >= 1024 * 1024) {
                sources << info.filePath();
            }
        }
        QStringList copies;
        for (int i = 0; i < fileCount && !sources.isEmpty(); ++i) {
            const QString copy = folder.filePath(QString("IMG_%1.jpg").arg(i, 4, 10, QChar('0')));
            QFile::copy(sources[i % sources.size()], copy);
            copies << copy;
        }
        return copies;
    }();
    return paths;
}

// Drops the files from the page cache, so the next pass reads them from the disk.
void evict(const QStringList& paths) {
    for (const QString& path : paths) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (descriptor >= 0) {
            ::fdatasync(descriptor);
            ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
            ::close(descriptor);
        }
    }
}

qint64 readFirst64KiB(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.read(64 * 1024).size();
}

template <class F>
double passMs(const QStringList& paths, bool cold, F work) {
    if (cold) {
        evict(paths);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const QString& path : paths) {
        work(path);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Each iteration times one pass of quick thumbnails and one pass of 64 KiB reads,
// alternating so that both see the same machine. Counters are per file, from the
// fastest pass of each.
void BM_QuickThumbnails(benchmark::State& state, bool cold) {
    const QStringList& paths = cameraJpegs();
    if (paths.isEmpty()) {
        state.SkipWithError("shared camera JPEGs not found");
        return;
    }
    double quickMs = 1e300, referenceMs = 1e300;
    qint64 bytes = 0, referenceBytes = 0;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        const qint64 before = sorvela::FileReader::bytesReadOnThisThread();
        quickMs = std::min(quickMs, passMs(paths, cold, [&](const QString& path) {
                               found += sorvela::ImageDecoder::embeddedThumbnail(path) ? 1 : 0;
                           }));
        bytes = sorvela::FileReader::bytesReadOnThisThread() - before;
        referenceBytes = 0;
        referenceMs = std::min(referenceMs, passMs(paths, cold, [&](const QString& path) {
                                   referenceBytes += readFirst64KiB(path);
                               }));
    }
    const double files = paths.size();
    state.counters["thumbnails"] = found;
    state.counters["quick_ms_per_file"] = quickMs / files;
    state.counters["read64k_ms_per_file"] = referenceMs / files;
    state.counters["x_reference"] = quickMs / referenceMs;
    state.counters["quick_bytes_per_file"] = double(bytes) / files;
    state.counters["read64k_bytes_per_file"] = double(referenceBytes) / files;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("quickThumbnails/200_camera_jpegs/warm",
                                 [](benchmark::State& state) { BM_QuickThumbnails(state, false); })
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("quickThumbnails/200_camera_jpegs/cold",
                                 [](benchmark::State& state) { BM_QuickThumbnails(state, true); })
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
