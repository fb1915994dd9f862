// The photo grid on screen (offscreen platform):
//  (a) painting one frame of 60 tiles whose thumbnails are cached and already scaled;
//  (b) from choosing a folder of 1,000 camera-sized JPEGs to the first screen of decoded
//      thumbnails, beside decoding just those thumbnails through the thumbnail service;
//  (c) scrolling from the top to the bottom of 5,000 tiles, one frame at a time while the
//      thumbnails load behind: the slowest frame;
//  (d) the same first screen for a folder of 100 HEIF files (phone HEIC and camera HIF) and
//      one of RAW files, cold (files out of the page cache, an empty disk cache) and, for
//      HEIF, warm (a second launch: the thumbnails the first one stored on disk), each
//      beside decoding that first screen alone, cold, through a thumbnail service.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/FreedesktopThumbnailCache.h"
#include "platform/TaskExecutor.h"
#include "platform/UserDefaults.h"
#include "services/MetadataService.h"
#include "services/ThumbnailService.h"
#include "support/PhotoLikeJpeg.h"
#include "support/WidgetBench.h"
#include "viewmodels/LibraryViewModel.h"
#include "views/grid/PhotoGridView.h"
#include "views/grid/PhotoRoles.h"
#include "views/grid/ThumbnailCellStore.h"
#include "views/grid/TileView.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `count` photos under names of their own (hard links to a few distinct files, so each is a
// separate cache entry) in a folder that holds nothing else.
class Folder {
public:
    Folder(int count, int width, int height, int distinct) {
        QDir(sources_.path()).mkpath(".");
        // Drawn in a child process so that the large source images stay out of this
        // process's memory.
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < distinct; ++i) {
                sorvela::bench::writePhotoLikeJpeg(source(i), width, height, i + 1);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        for (int i = 0; i < count; ++i) {
            const QString link = photos_.filePath(QString("IMG_%1.JPG").arg(i, 5, 10, QChar('0')));
            // Hard links: the scanner takes regular files only.
            ::link(QFile::encodeName(source(i % distinct)).constData(),
                   QFile::encodeName(link).constData());
            items_.append(sorvela::PhotoItem{link, QFileInfo(source(i % distinct)).size(), {}});
        }
    }

    QString path() const { return photos_.path(); }
    const QList<sorvela::PhotoItem>& items() const { return items_; }

private:
    QString source(int i) const { return sources_.filePath(QString("source_%1.jpg").arg(i)); }

    QTemporaryDir sources_;
    QTemporaryDir photos_;
    QList<sorvela::PhotoItem> items_;
};

struct Window {
    explicit Window(QSize size, double thumbnailSize, sorvela::ThumbnailService& thumbnails)
        : defaults(settings.filePath("settings.json")), library({}, &defaults) {
        defaults.setValue("gridThumbnailSize", thumbnailSize);
        grid = std::make_unique<sorvela::PhotoGridView>(library, nullptr, &thumbnails);
        grid->resize(size);
        grid->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir settings;
    sorvela::UserDefaults defaults;
    sorvela::LibraryViewModel library;
    std::unique_ptr<sorvela::PhotoGridView> grid;
};

bool everyTileInViewHasItsThumbnail(sorvela::PhotoGridView& grid, int bucket) {
    sorvela::TileView* tiles = grid.tileView();
    const QList<int> rows = tiles->rowsInView();
    if (rows.isEmpty()) {
        return false;
    }
    for (int row : rows) {
        const QString url =
            grid.tileView()->model()->index(row, 0).data(sorvela::PhotoURLRole).toString();
        const QImage image = tiles->cellStore().state(url, grid.pixelSize()).image;
        if (std::max(image.width(), image.height()) != bucket) {
            return false;
        }
    }
    return true;
}

void BM_PaintSixtyCachedTiles(benchmark::State& state) {
    Folder folder(60, 1200, 800, 4);
    sorvela::ThumbnailService thumbnails;
    Window window(QSize(1612, 980), 150, thumbnails);
    window.library.setItems(folder.items());
    QCoreApplication::processEvents();
    sorvela::TileView* tiles = window.grid->tileView();
    // Warm: every tile's thumbnail decoded and scaled once.
    const bool warm = sorvela::bench::processEventsUntil([&] {
        tiles->viewport()->repaint();
        return everyTileInViewHasItsThumbnail(*window.grid, 256);
    });
    if (!warm) {
        state.SkipWithError("the thumbnails never arrived");
        return;
    }
    tiles->viewport()->repaint();
    for (auto _ : state) {
        tiles->viewport()->repaint();
    }
    state.counters["tiles"] = double(tiles->rowsInView().size());
    state.counters["side"] = window.grid->gridLayout().side;
}
BENCHMARK(BM_PaintSixtyCachedTiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

const Folder& cameraFolder() {
    static const Folder folder(1000, 6000, 4000, 8);
    return folder;
}

// What the grid showed first, for the reference to decode alone.
struct FirstScreen {
    QStringList urls;
    int pixelSize = 0;
};
FirstScreen firstScreen;

QStringList urlsInView(sorvela::PhotoGridView& grid) {
    QStringList urls;
    for (int row : grid.tileView()->rowsInView()) {
        urls << grid.tileView()->model()->index(row, 0).data(sorvela::PhotoURLRole).toString();
    }
    return urls;
}

// Drops a file's pages from the page cache, as if it had not been read since boot.
void evictFromPageCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void evictFromPageCache(const QStringList& paths) {
    for (const QString& path : paths) {
        evictFromPageCache(path);
    }
}

// Handles events until `condition` holds, sleeping while none come (a spinning main thread
// would take a core from the decodes it waits for), or until `timeoutMs` passes.
bool waitIdlyUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;  // looks again at least this often, whatever arrives
    tick.start(5);
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// One open of `folder` in a fresh window and thumbnail service: the milliseconds from
// choosing it to every tile on the first screen showing its decoded image, or a negative
// value when that never happens. Keeps what was on the first screen in `firstScreen`.
double openFolderOnce(const QString& folder, sorvela::ThumbnailService& thumbnails,
                      FirstScreen& firstScreen) {
    sorvela::MetadataService::shared().removeAll();
    Window window(QSize(1400, 900), 180, thumbnails);
    const auto start = Clock::now();
    window.library.setSourceURL(folder);
    // HEIF files of 45 megapixels take seconds each on a busy machine.
    if (!waitIdlyUntil([&] { return everyTileInViewHasItsThumbnail(*window.grid, 256); },
                       600'000)) {
        return -1;
    }
    const double elapsed = millisecondsSince(start);
    firstScreen = {urlsInView(*window.grid), window.grid->pixelSize()};
    return elapsed;
}

// The first screen's thumbnails asked for straight from a fresh thumbnail service, which
// decodes as many at once as its card-read limiter allows.
double decodeFirstScreenAlone(const FirstScreen& screen) {
    sorvela::ThumbnailService thumbnails;
    const auto start = Clock::now();
    std::vector<QFuture<QImage>> requests;
    for (const QString& url : screen.urls) {
        requests.push_back(thumbnails.thumbnail(url, screen.pixelSize));
    }
    for (auto& request : requests) {
        request.waitForFinished();
    }
    return millisecondsSince(start);
}

// From choosing the folder to every tile on the first screen showing its decoded image.
void BM_FirstScreenOfAFolder(benchmark::State& state) {
    const Folder& folder = cameraFolder();
    double total = 0;
    int tiles = 0;
    for (auto _ : state) {
        sorvela::ThumbnailService thumbnails;
        const double elapsed = openFolderOnce(folder.path(), thumbnails, firstScreen);
        if (elapsed < 0) {
            state.SkipWithError("the first screen never filled");
            return;
        }
        total += elapsed;
        tiles = int(firstScreen.urls.size());
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_FirstScreenOfAFolder)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same first screen's thumbnails asked for straight from a fresh thumbnail service.
void BM_ReferenceFirstScreenThumbnailsAlone(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const double elapsed = decodeFirstScreenAlone(firstScreen);
        total += elapsed;
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = double(firstScreen.urls.size());
}
BENCHMARK(BM_ReferenceFirstScreenThumbnailsAlone)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The shared camera files among `names` whose grid thumbnail fills the 256 px bucket. A
// file too small for it, or one only its embedded thumbnail shows, never completes a
// screen by the measure above, so it would stall the open instead of timing it.
QStringList namesFillingTheBucket(const QDir& shared, const QStringList& names) {
    sorvela::ThumbnailService thumbnails;
    QStringList filling;
    for (const QString& name : names) {
        const QImage image = thumbnails.thumbnail(shared.filePath(name), 256).result();
        if (std::max(image.width(), image.height()) == 256) {
            filling << name;
        } else {
            fprintf(stderr, "grid_bench: leaving out %s (thumbnail %dx%d)\n", qPrintable(name),
                    image.width(), image.height());
        }
    }
    return filling;
}

// `count` copies of those of the shared camera files `candidates` that fill a tile, each
// made a file of its own by a trailing ISO "free" box (which HEIF and CR3 readers skip
// and TIFF-based RAW readers never reach).
class CopiedFolder {
public:
    CopiedFolder(const QString& subfolder, const QStringList& candidates, int count) {
        const QDir shared(QStringLiteral(SORVELA_SHARED_TESTDATA "/") + subfolder);
        const QStringList names = namesFillingTheBucket(shared, candidates);
        for (int i = 0; i < count && !names.isEmpty(); ++i) {
            const QString name = names[i % names.size()];
            QFile source(shared.filePath(name));
            if (!source.open(QIODevice::ReadOnly)) {
                continue;
            }
            QByteArray bytes = source.readAll();
            QByteArray box("\0\0\0\x10" "free", 8);
            box += QByteArray::number(i).rightJustified(8, '0');
            bytes += box;
            const QString copy = folder_.filePath(QString("P%1_%2").arg(i, 4, 10, QChar('0')).arg(name));
            QFile out(copy);
            if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) {
                paths_ << copy;
            }
        }
    }
    QString path() const { return folder_.path(); }
    const QStringList& paths() const { return paths_; }

private:
    QTemporaryDir folder_;
    QStringList paths_;
};

const CopiedFolder& heifFolder() {
    // Phone HEIC and camera HIF files of at least 256 pixels.
    static const CopiedFolder folder(
        "heif",
        {"apple_iphonexr_orient6_gps.heic", "apple_iphone13pro_depth_gps.heic",
         "apple_iphone11pro_exif_at_eof.heic", "samsung_s22_motionphoto_orient6.heic",
         "xiaomi_m2012k11ag_gps.heic", "canon_eos_r5.hif", "sony_a7siii.hif",
         "sony_a7cii_orient1_top_left.hif", "sony_a7cii_orient6_right_top.hif",
         "apple_vision_pro_spatial.heic"},
        100);
    return folder;
}

const CopiedFolder& rawFolder() {
    static const CopiedFolder folder(
        "raw",
        {"canon_eos_r6_pruned.cr3", "canon_eos_m50_stripped.cr3", "nikon_d70_stripped.nef",
         "canon_eos_6d_lossy.dng", "canon_eos_350d_stripped.cr2"},
        200);
    return folder;
}

FirstScreen heifScreen;
FirstScreen rawScreen;

// A launch with the thumbnails of earlier launches on disk (none when `warm` is false),
// the photos out of the page cache either way.
void openCopiedFolder(benchmark::State& state, const CopiedFolder& folder, bool warm,
                      FirstScreen& screen) {
    if (folder.paths().isEmpty()) {
        state.SkipWithError("the shared test data is missing");
        return;
    }
    QTemporaryDir cacheHome;
    auto disk = std::make_shared<sorvela::FreedesktopThumbnailCache>(cacheHome.filePath("thumbnails"));
    if (warm) {
        // The launch before: it decodes the first screen and stores it on disk.
        sorvela::ThumbnailService earlier({}, sorvela::TaskExecutor::shared(), disk);
        if (openFolderOnce(folder.path(), earlier, screen) < 0) {
            state.SkipWithError("the first screen never filled");
            return;
        }
        sorvela::TaskExecutor::shared().waitForDone();
    }
    double total = 0;
    for (auto _ : state) {
        if (!warm) {
            QDir(disk->root()).removeRecursively();
        }
        evictFromPageCache(folder.paths());
        sorvela::TaskExecutor::shared().waitForDone();
        sorvela::ThumbnailService thumbnails({}, sorvela::TaskExecutor::shared(), disk);
        const double elapsed = openFolderOnce(folder.path(), thumbnails, screen);
        if (elapsed < 0) {
            state.SkipWithError("the first screen never filled");
            return;
        }
        total += elapsed;
        state.SetIterationTime(elapsed / 1000);
        sorvela::TaskExecutor::shared().waitForDone();
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = double(screen.urls.size());
}

// The first screen decoded alone, cold, as many at once as the card-read limiter allows.
void decodeCopiedFirstScreen(benchmark::State& state, const FirstScreen& screen) {
    double total = 0;
    for (auto _ : state) {
        evictFromPageCache(screen.urls);
        const double elapsed = decodeFirstScreenAlone(screen);
        total += elapsed;
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = double(screen.urls.size());
}

void BM_HeifFolderFirstScreenCold(benchmark::State& state) {
    openCopiedFolder(state, heifFolder(), false, heifScreen);
}
void BM_HeifFolderFirstScreenWarm(benchmark::State& state) {
    openCopiedFolder(state, heifFolder(), true, heifScreen);
}
void BM_ReferenceHeifFirstScreenThumbnailsAlone(benchmark::State& state) {
    decodeCopiedFirstScreen(state, heifScreen);
}
void BM_RawFolderFirstScreenCold(benchmark::State& state) {
    openCopiedFolder(state, rawFolder(), false, rawScreen);
}
void BM_ReferenceRawFirstScreenThumbnailsAlone(benchmark::State& state) {
    decodeCopiedFirstScreen(state, rawScreen);
}
BENCHMARK(BM_HeifFolderFirstScreenCold)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_HeifFolderFirstScreenWarm)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReferenceHeifFirstScreenThumbnailsAlone)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RawFolderFirstScreenCold)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReferenceRawFirstScreenThumbnailsAlone)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Top to bottom of 5,000 tiles, a third of a row per frame, events handled between
// frames as the thumbnails arrive.
void BM_ScrollFiveThousandTiles(benchmark::State& state) {
    Folder folder(5000, 1200, 800, 8);
    double slowest = 0;
    double mean = 0;
    int frames = 0;
    for (auto _ : state) {
        sorvela::ThumbnailService thumbnails;
        Window window(QSize(1400, 900), 180, thumbnails);
        window.library.setItems(folder.items());
        QCoreApplication::processEvents();
        sorvela::TileView* tiles = window.grid->tileView();
        QScrollBar* bar = tiles->verticalScrollBar();
        const int step = std::max(1, (window.grid->gridLayout().side + 8) / 3);
        slowest = 0;
        double sum = 0;
        frames = 0;
        for (int value = 0;; value += step) {
            const auto start = Clock::now();
            bar->setValue(std::min(value, bar->maximum()));
            QCoreApplication::processEvents();
            tiles->viewport()->repaint();
            const double frame = millisecondsSince(start);
            slowest = std::max(slowest, frame);
            sum += frame;
            ++frames;
            if (value >= bar->maximum()) {
                break;
            }
        }
        mean = sum / frames;
    }
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["mean_frame_ms"] = mean;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_ScrollFiveThousandTiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return sorvela::bench::runWidgetBenchmarks(argc, argv);
}
