/*
 * Times reading camera metadata and XMP ratings. Each shared JPEG, HEIF and RAW file gets a
 * per-file summary read, both through the service and through in-process property reading. A batch
 * of 1,000 capture-data reads is fanned out on the task pool. Ratings are read from 1,000
 * generated sidecars, beside one exiftool call over the same files. The sidecar folder is built
 * once on first use and shared by both rating benchmarks, so they read identical bytes. Per-file
 * benchmarks are registered at startup from whatever the shared test data folder holds; the rest
 * are registered statically.
 */
#include <benchmark/benchmark.h>

#include "models/MediaKind.h"
#include "platform/ImageProperties.h"
#include "platform/TaskExecutor.h"
#include "services/MetadataService.h"
#include "services/XMPService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <iostream>
#include <memory>

#include "support/WidgetBench.h"

namespace {

using namespace sorvela;

const QString testData = QStringLiteral(SORVELA_SHARED_TESTDATA);
constexpr int sidecarCount = 1000;

// The summary of one real camera file, read anew each time as an uncached grid cell does:
// in a reader process, as the app reads it.
void readSummary(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        std::optional<ExifInfo> info = MetadataService::readExif(path);
        benchmark::DoNotOptimize(info);
    }
}

// The same read in this process, to weigh what crossing to a reader costs.
void readSummaryInProcess(benchmark::State& state, const QString& path) {
    // The media kind is worked out once, outside the loop, so only the property read and its
    // conversion are timed.
    const bool raw = MediaKinds::ofPath(path) == MediaKind::raw;
    for (auto _ : state) {
        std::optional<QVariantMap> properties = ImageProperties::read(path, raw);
        std::optional<ExifInfo> info;
        // When no properties can be read, info stays empty and the iteration still counts, so an
        // unreadable file times only the failed read.
        if (properties) {
            info = MetadataService::exifFromProperties(*properties);
        }
        benchmark::DoNotOptimize(info);
    }
}

// 1,000 sidecars as a card holds them: the real ones from the shared data, each written
// many times over, and Lightroom-style packets with ratings.
struct SidecarFolder {
    QTemporaryDir dir;
    QStringList paths;

    SidecarFolder() {
        // Holds every distinct sidecar body; the 1,000 files cycle through these.
        QList<QByteArray> sources;
        QDirIterator real(testData + QStringLiteral("/xmp-sidecars"), {"*.xmp"}, QDir::Files);
        while (real.hasNext()) {
            QFile file(real.next());
            if (file.open(QIODevice::ReadOnly)) {
                sources << file.readAll();
            }
        }
        // Six synthetic packets, ratings 0 through 5, follow the real sidecars, so every rating
        // value occurs even when no real sidecar is found.
        for (int rating = 0; rating <= 5; ++rating) {
            sources << QByteArray(
                           "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                           "  <rdf:Description rdf:about=\"\"\n"
                           "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                           "   xmp:Rating=\"") +
                       QByteArray::number(rating) +
                       "\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        }
        // With, say, 4 real sidecars plus the 6 packets there are 10 sources, and each is written
        // 100 times. A path whose file could not be opened is still listed, so paths always holds
        // 1,000 entries.
        for (int i = 0; i < sidecarCount; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.xmp").arg(i, 4, 10, QChar('0')));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(sources[i % sources.size()]);
            }
            paths << path;
        }
    }
};

// The function-local static builds the folder on the first call only, and the temporary directory
// lives until the process exits.
SidecarFolder& sidecars() {
    static SidecarFolder folder;
    return folder;
}

void BM_ReadRatings1000(benchmark::State& state) {
    const QStringList& paths = sidecars().paths;
    for (auto _ : state) {
        QHash<QString, Rating> ratings = XMPService::readRatings(paths);
        benchmark::DoNotOptimize(ratings);
    }
    // Items are sidecars, so the reported rate is ratings read per second over all iterations.
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ReadRatings1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: exiftool reading the same 1,000 files in one process call.
void BM_ExiftoolRatings1000(benchmark::State& state) {
    const QStringList& paths = sidecars().paths;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("exiftool"),
                      QStringList{"-q", "-q", "-s3", "-XMP:Rating"} + paths);
        // A two-minute limit; a missing exiftool or a nonzero exit skips the benchmark instead of
        // reporting a meaningless time.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("exiftool did not run");
            return;
        }
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_ExiftoolRatings1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A card of 1,000 camera files (links to the shared JPEG, HEIF and RAW files, each a name of
// its own), whose capture data is read all at once on the pool, as the grid asks for it.
void BM_CaptureDataOfAThousandFiles(benchmark::State& state) {
    QStringList originals;
    for (const char* folder : {"jpeg/camera", "heif", "raw"}) {
        QDirIterator it(testData + u'/' + QLatin1String(folder), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            originals << it.next();
        }
    }
    // Sorting keeps the cycle through the originals, and so the card's mix of formats, the same
    // from run to run.
    originals.sort();
    if (originals.isEmpty()) {
        state.SkipWithError("shared test data not found beside the project");
        return;
    }
    QTemporaryDir card;
    QStringList paths;
    // With 40 originals, for example, IMG_0041 points at originals[1]; each name keeps its
    // original's suffix, so the file is recognised as the same kind.
    for (int i = 0; i < 1000; ++i) {
        const QString original = originals[i % originals.size()];
        const QString path = card.filePath(QStringLiteral("IMG_%1.%2")
                                               .arg(i, 4, 10, QChar('0'))
                                               .arg(QFileInfo(original).suffix()));
        // A hard link avoids copying the bytes; where linking fails the file is copied, and only
        // when both fail is the benchmark skipped.
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) != 0 &&
            !QFile::copy(original, path)) {
            state.SkipWithError("could not lay out the card");
            return;
        }
        paths << path;
    }
    for (auto _ : state) {
        QList<QFuture<std::optional<ExifInfo>>> reads;
        for (const QString& path : std::as_const(paths)) {
            // All 1,000 reads are queued before any result is awaited, so the pool runs them
            // together and the time ends when the last future delivers.
            reads << TaskExecutor::shared().run(TaskPriority::userInitiated,
                                                [path] { return MetadataService::readExif(path); });
        }
        int read = 0;
        for (auto& future : reads) {
            read += future.result().has_value() ? 1 : 0;
        }
        // Counts the files whose summary came back, showing how many of the card's files were
        // actually parsed.
        state.counters["read"] = read;
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_CaptureDataOfAThousandFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void registerCameraFiles() {
    QStringList files;
    for (const char* folder : {"jpeg", "heif", "raw"}) {
        QDirIterator it(testData + u'/' + QLatin1String(folder), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
    }
    files.sort();
    // Missing data only warns: the sidecar and exiftool benchmarks are registered regardless and
    // still run.
    if (files.isEmpty()) {
        std::cerr << "shared test data not found beside the project; only sidecars are timed\n";
    }
    for (const QString& path : files) {
        // Names carry the path relative to the test data folder, for example
        // BM_ExifUncached/raw/canon_eos_d30_full.crw.
        const std::string file = QDir(testData).relativeFilePath(path).toStdString();
        benchmark::RegisterBenchmark(("BM_ExifUncached/" + file).c_str(), readSummary, path)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_ExifUncachedInProcess/" + file).c_str(),
                                     readSummaryInProcess, path)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sorvela::bench::chooseCardReads(argc, argv);
    // Per-file benchmarks are registered before RunSpecifiedBenchmarks, which runs only what is
    // registered by then.
    registerCameraFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
