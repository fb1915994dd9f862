// The loupe's two waits, through a busy preset ("Portra Glow": tone, colour, clarity and
// grain) at full strength:
// - from a focus change to the first displayed preview, when the grid has already cached
//   the photo's 1024-pixel thumbnail: the thumbnail is rendered through the look on the
//   main thread and painted;
// - from a focus change to the sharp image of a 24-megapixel JPEG, with nothing but its
//   thumbnail cached: the preview, the pause that waits out quick steps, the full decode
//   and the render. The reference decodes and renders the same file directly;
// - the same for a 102-megapixel grid HEIF between two more (below).
#include <benchmark/benchmark.h>

#include "support/WidgetBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "platform/AppPaths.h"
#include "platform/TaskExecutor.h"
#include "platform/UserDefaults.h"
#include "services/PreviewService.h"
#include "services/ThumbnailService.h"
#include "utilities/ImageCache.h"
#include "utilities/ImageDecoder.h"
#include "utilities/PresetRenderer.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/loupe/LoupeImageArea.h"
#include "views/loupe/LoupeImageLoader.h"
#include "views/loupe/LoupeView.h"
#include "views/loupe/ZoomableImageView.h"

namespace {

constexpr int previewPhotos = 24;  // more than the render cache keeps
const QString busyPreset = QStringLiteral("builtin/Film/Portra Glow");

void writePhoto(const QString& path, int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(20));
            row[x] = qRgb(int(120 + 90 * std::sin((x + seed * 40) / 280.0)) + noise,
                          int(120 + 90 * std::cos(y / 210.0)) + noise,
                          int(110 + 80 * std::sin((x + y) / 450.0)) + noise);
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(image);
}

// A library over one folder, the app's models and a shown loupe, with `preset` as the
// look (none: the photos as decoded).
struct Loupe {
    explicit Loupe(const QString& folder, std::optional<QString> preset = busyPreset)
        : defaults(settings.filePath("defaults.json")),
          library(sorvela::LibraryDesktop{}, &defaults),
          presets({settings.filePath("Presets"),
                   sorvela::AppPaths::resourcePath("BuiltInPresets.json"), &defaults}),
          edits(settings.filePath("Edits.json")) {
        if (preset) {
            presets.setSelectedID(*preset);
            presets.setAmount(1.0);
        }
        library.setSourceURL(folder);
        sorvela::bench::processEventsUntil([&] { return !library.isScanning(); });
        library.setViewMode(sorvela::LibraryViewModel::ViewMode::loupe);
        view = std::make_unique<sorvela::LoupeView>(library, presets, edits);
        view->resize(1600, 1000);
        view->show();
        sorvela::bench::processEventsUntil([] { return false; }, 100);
    }

    QTemporaryDir settings;
    sorvela::UserDefaults defaults;
    sorvela::LibraryViewModel library;
    sorvela::PresetStore presets;
    sorvela::EditStore edits;
    std::unique_ptr<sorvela::LoupeView> view;
};

QString folderOf(int photos, int width, int height) {
    static QTemporaryDir root;
    const QString folder =
        root.filePath(QStringLiteral("%1x%2x%3").arg(photos).arg(width).arg(height));
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        writePhoto(folder + "/photo000.jpg", width, height, 1);
        for (int i = 1; i < photos; ++i) {
            QFile::copy(folder + "/photo000.jpg",
                        folder + QStringLiteral("/photo%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        }
    }
    return folder;
}

void primeThumbnails(const QList<sorvela::PhotoItem>& items) {
    for (const sorvela::PhotoItem& item : items) {
        auto thumbnail = sorvela::ThumbnailService::shared().thumbnail(item.url, 1024);
        sorvela::bench::processEventsUntil([&] { return thumbnail.isFinished(); });
    }
}

void BM_FocusChangeToFirstPreview(benchmark::State& state) {
    Loupe loupe(folderOf(previewPhotos, 3000, 2000));
    const QList<sorvela::PhotoItem> items = loupe.library.visibleItems();
    primeThumbnails(items);
    sorvela::ZoomableImageView* zoomView = loupe.view->imageArea()->zoomView();
    int next = 0;
    for (auto _ : state) {
        loupe.library.setFocusedID(items[next++ % items.size()].url);
        zoomView->repaint();
        state.PauseTiming();
        if (loupe.view->loader().image().isNull()) {
            state.SkipWithError("no preview was shown at once");
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FocusChangeToFirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void clearDecodesAndRenders() {
    sorvela::PreviewService::shared().removeAll();
    sorvela::PresetRenderer::cache().removeAll();
}

void BM_FocusChangeToSharp24MP(benchmark::State& state) {
    Loupe loupe(folderOf(1, 6000, 4000));
    const QString photo = loupe.library.visibleItems().front().url;
    primeThumbnails(loupe.library.visibleItems());
    for (auto _ : state) {
        state.PauseTiming();
        loupe.library.setFocusedID(std::nullopt);
        clearDecodesAndRenders();
        sorvela::bench::processEventsUntil([] { return false; }, 50);
        state.ResumeTiming();
        loupe.library.setFocusedID(photo);
        if (!sorvela::bench::processEventsUntil(
                [&] { return loupe.view->loader().isFullResolution(); })) {
            state.SkipWithError("the sharp image never came");
        }
    }
}
BENCHMARK(BM_FocusChangeToSharp24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The reference for a loupe step: a cold decode of `photo` and its render with `look`,
// with nothing cached and no loupe in between.
void measureBareDecodeAndRender(benchmark::State& state, const QString& photo,
                                const std::optional<sorvela::DevelopPreset>& look) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDecodesAndRenders();
        state.ResumeTiming();
        const QImage decoded = sorvela::ImageDecoder::prepareForDisplay(
            *sorvela::ImageDecoder::decodeOriginal(photo, std::nullopt));
        benchmark::DoNotOptimize(
            sorvela::PresetRenderer::render(decoded, look ? &*look : nullptr, photo));
    }
}

void BM_ReferenceDecodeAndRender24MP(benchmark::State& state) {
    Loupe loupe(folderOf(1, 6000, 4000));
    const QString photo = loupe.library.visibleItems().front().url;
    const std::optional<sorvela::DevelopPreset> look = loupe.presets.activePreset();
    if (!sorvela::PresetRenderer::hasEffect(look ? &*look : nullptr)) {
        state.SkipWithError("the busy preset is missing");
    }
    measureBareDecodeAndRender(state, photo, look);
}
BENCHMARK(BM_ReferenceDecodeAndRender24MP)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

// Stepping through real camera files one after another, as a photographer culls: a
// step onto the next photo after looking at the current one long enough for its
// neighbours to be prefetched (about a second), and a step onto a photo of which only
// the thumbnail is cached. Timed from the focus change to the sharp photo painted.
// Each has its reference: a bare decode and render of the same file in the same run.
enum class Step { prefetched, cold };

const QString sharedData = QStringLiteral(SORVELA_SHARED_TESTDATA);

struct CameraFile {
    const char* name;
    QString path;
};

const CameraFile cameraJpeg{"jpeg_samsung_12mp",
                            sharedData + "/jpeg/camera/samsung_s7edge_12mp_gps.jpg"};
const CameraFile cameraRaw{"crw_canon_d30", sharedData + "/raw/canon_eos_d30_full.crw"};

constexpr int copiesPerFolder = 12;

// A folder of copies of one camera file.
QString copiesOf(const CameraFile& file) {
    static QTemporaryDir root;
    const QString folder = root.filePath(QString::fromLatin1(file.name));
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        const QString extension = QFileInfo(file.path).suffix();
        for (int i = 0; i < copiesPerFolder; ++i) {
            QFile::copy(
                file.path,
                folder + QStringLiteral("/photo%1.").arg(i, 3, 10, QLatin1Char('0')) + extension);
        }
    }
    return folder;
}

bool isDecoded(const QString& url) {
    return !sorvela::PreviewService::shared().loader().cached(url).isNull();
}

void stepToSharp(benchmark::State& state, const CameraFile& file, Step step,
                 std::optional<QString> preset) {
    if (!QFile::exists(file.path)) {
        state.SkipWithError("the shared test data are missing");
        return;
    }
    clearDecodesAndRenders();
    Loupe loupe(copiesOf(file), preset);
    const QList<sorvela::PhotoItem> items = loupe.library.visibleItems();
    primeThumbnails(items);
    sorvela::ZoomableImageView* zoomView = loupe.view->imageArea()->zoomView();
    const auto sharp = [&] { return loupe.view->loader().isFullResolution(); };
    loupe.library.setFocusedID(items.front().url);
    sorvela::bench::processEventsUntil(sharp);
    // Forwards to the last photo, then back, as a photographer goes over a card.
    int index = 0;
    int direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        if (index + direction < 0 || index + direction >= items.size()) {
            direction = -direction;
        }
        index += direction;
        const QString next = items[index].url;
        if (step == Step::prefetched) {
            if (!sorvela::bench::processEventsUntil([&] { return isDecoded(next); }, 10000)) {
                state.SkipWithError("the next photo was never prefetched");
                break;
            }
        } else {
            loupe.library.setFocusedID(std::nullopt);
            sorvela::bench::processEventsUntil([] { return false; }, 300);
            clearDecodesAndRenders();
        }
        // What runs on in the background (thumbnail prefetches) may settle first.
        sorvela::bench::processEventsUntil([] { return false; }, 100);
        state.ResumeTiming();
        loupe.library.setFocusedID(next);
        if (!sorvela::bench::processEventsUntil(sharp)) {
            state.SkipWithError("the sharp image never came");
            break;
        }
        zoomView->repaint();
    }
}

void bareDecodeAndRender(benchmark::State& state, const CameraFile& file,
                         std::optional<QString> preset) {
    if (!QFile::exists(file.path)) {
        state.SkipWithError("the shared test data are missing");
        return;
    }
    Loupe loupe(copiesOf(file), preset);
    const QString photo = loupe.library.visibleItems().front().url;
    const std::optional<sorvela::DevelopPreset> look = loupe.presets.activePreset();
    measureBareDecodeAndRender(state, photo, look);
}

void registerSteps() {
    for (const CameraFile* file : {&cameraJpeg, &cameraRaw}) {
        const std::string name = file->name;
        for (const auto& [lookName, preset] :
             {std::pair<std::string, std::optional<QString>>{"no_look", std::nullopt},
              std::pair<std::string, std::optional<QString>>{"busy_look", busyPreset}}) {
            const std::string suffix = "/" + name + "/" + lookName;
            for (const auto& [stepName, step, iterations] :
                 {std::tuple{"BM_StepOntoPrefetched", Step::prefetched, 20},
                  std::tuple{"BM_StepOntoCold", Step::cold, 10}}) {
                benchmark::RegisterBenchmark((stepName + suffix).c_str(),
                                             [file, step, preset](benchmark::State& state) {
                                                 stepToSharp(state, *file, step, preset);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(iterations);
            }
            benchmark::RegisterBenchmark(("BM_ReferenceDecodeAndRender" + suffix).c_str(),
                                         [file, preset](benchmark::State& state) {
                                             bareDecodeAndRender(state, *file, preset);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(10);
        }
    }
}

// From a focus change to the sharp image of a 102-megapixel 10-bit grid HEIF, as
// medium-format cameras write them, storing no preview larger than 320 pixels, with
// nothing cached (the desktop's thumbnail cache included) and a photo of the same kind
// on each side. The photo is made by bench/make-grid-heif and named by SORVELA_GRID_HEIF:
//     bench/make-grid-heif <photo.jpg> /tmp/grid.heic --bits 10
//     SORVELA_GRID_HEIF=/tmp/grid.heic build/release/bin/loupe_bench --benchmark_filter=GridHeif
// The reference decodes and renders the same file directly in the same run. Both report
// the process's peak resident memory from the focus change until every decode it started,
// prefetches included, has ended ("peak_MiB", the most of any iteration).
const QString gridHeif = qEnvironmentVariable("SORVELA_GRID_HEIF");

// Three copies of the grid HEIF, in a folder of their own.
QString gridHeifFolder() {
    static QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("grid-heif"));
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        for (const char* name : {"a.heic", "b.heic", "c.heic"}) {
            QFile::copy(gridHeif, folder + QLatin1Char('/') + QLatin1String(name));
        }
    }
    return folder;
}

// Peak resident memory of the process since the last reset, in MiB.
void resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

double peakMemoryMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Decodes, and what follows them on the pool (previews made from them, renders).
bool decodesRunning() {
    return sorvela::PreviewService::shared().loader().inFlightCount() > 0 ||
           sorvela::ThumbnailService::shared().loader().inFlightCount() > 0 ||
           sorvela::TaskExecutor::shared().pool().activeThreadCount() > 0;
}

void clearEverything() {
    clearDecodesAndRenders();
    sorvela::ThumbnailService::shared().removeAll();
    QDir(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/thumbnails"))
        .removeRecursively();
}

void BM_FocusToSharpGridHeif(benchmark::State& state, std::optional<QString> preset) {
    if (gridHeif.isEmpty() || !QFile::exists(gridHeif)) {
        state.SkipWithError("SORVELA_GRID_HEIF names no grid HEIF (see bench/make-grid-heif)");
        return;
    }
    Loupe loupe(gridHeifFolder(), preset);
    const QList<sorvela::PhotoItem> items = loupe.library.visibleItems();
    if (items.size() != 3) {
        state.SkipWithError("the three copies of the grid HEIF are missing");
        return;
    }
    const QString middle = items[1].url;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        loupe.library.setFocusedID(std::nullopt);
        sorvela::bench::processEventsUntil([] { return !decodesRunning(); }, 600000);
        clearEverything();
        sorvela::bench::processEventsUntil([] { return false; }, 100);
        resetPeakMemory();
        state.ResumeTiming();
        loupe.library.setFocusedID(middle);
        if (!sorvela::bench::processEventsUntil(
                [&] { return loupe.view->loader().isFullResolution(); }, 600000)) {
            state.SkipWithError("the sharp image never came");
            break;
        }
        state.PauseTiming();
        sorvela::bench::processEventsUntil([] { return !decodesRunning(); }, 600000);
        peak = std::max(peak, peakMemoryMiB());
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = peak;
}

void BM_ReferenceDecodeAndRenderGridHeif(benchmark::State& state, std::optional<QString> preset) {
    if (gridHeif.isEmpty() || !QFile::exists(gridHeif)) {
        state.SkipWithError("SORVELA_GRID_HEIF names no grid HEIF (see bench/make-grid-heif)");
        return;
    }
    Loupe loupe(gridHeifFolder(), preset);
    const QString middle = loupe.library.visibleItems().value(1).url;
    const std::optional<sorvela::DevelopPreset> look = loupe.presets.activePreset();
    loupe.library.setFocusedID(std::nullopt);
    sorvela::bench::processEventsUntil([] { return !decodesRunning(); }, 600000);
    clearEverything();
    resetPeakMemory();
    measureBareDecodeAndRender(state, middle, look);
    state.counters["peak_MiB"] = peakMemoryMiB();
}

void registerGridHeif() {
    for (const auto& [lookName, preset] :
         {std::pair<std::string, std::optional<QString>>{"no_look", std::nullopt},
          std::pair<std::string, std::optional<QString>>{"busy_look", busyPreset}}) {
        benchmark::RegisterBenchmark(
            ("BM_FocusToSharpGridHeif/" + lookName).c_str(),
            [preset](benchmark::State& state) { BM_FocusToSharpGridHeif(state, preset); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_ReferenceDecodeAndRenderGridHeif/" + lookName).c_str(),
                                     [preset](benchmark::State& state) {
                                         BM_ReferenceDecodeAndRenderGridHeif(state, preset);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The desktop's thumbnail cache would remember thumbnails between iterations and runs.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    registerSteps();
    registerGridHeif();
    return sorvela::bench::runWidgetBenchmarks(argc, argv);
}
