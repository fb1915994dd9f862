// The photo grid on screen (offscreen platform):
//  (a) painting one frame of 60 tiles whose thumbnails are cached and already scaled;
//  (b) from choosing a folder of 1,000 camera-sized JPEGs to the first screen of decoded
//      thumbnails, beside decoding just those thumbnails through the thumbnail service;
//  (c) scrolling from the top to the bottom of 5,000 tiles, one frame at a time while the
//      thumbnails load behind: the slowest frame.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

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

// From choosing the folder to every tile on the first screen showing its decoded image.
void BM_FirstScreenOfAFolder(benchmark::State& state) {
    const Folder& folder = cameraFolder();
    double total = 0;
    int tiles = 0;
    for (auto _ : state) {
        sorvela::MetadataService::shared().removeAll();
        sorvela::ThumbnailService thumbnails;
        Window window(QSize(1400, 900), 180, thumbnails);
        const auto start = Clock::now();
        window.library.setSourceURL(folder.path());
        if (!sorvela::bench::processEventsUntil(
                [&] { return everyTileInViewHasItsThumbnail(*window.grid, 256); })) {
            state.SkipWithError("the first screen never filled");
            return;
        }
        total += millisecondsSince(start);
        tiles = int(window.grid->tileView()->rowsInView().size());
        state.SetIterationTime(millisecondsSince(start) / 1000);
        firstScreen = {urlsInView(*window.grid), window.grid->pixelSize()};
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_FirstScreenOfAFolder)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same first screen's thumbnails asked for straight from a fresh thumbnail service.
void BM_ReferenceFirstScreenThumbnailsAlone(benchmark::State& state) {
    const int tiles = int(firstScreen.urls.size());
    double total = 0;
    for (auto _ : state) {
        sorvela::ThumbnailService thumbnails;
        const auto start = Clock::now();
        std::vector<QFuture<QImage>> requests;
        for (int i = 0; i < tiles; ++i) {
            requests.push_back(thumbnails.thumbnail(firstScreen.urls[i], firstScreen.pixelSize));
        }
        for (auto& request : requests) {
            request.waitForFinished();
        }
        total += millisecondsSince(start);
        state.SetIterationTime(millisecondsSince(start) / 1000);
    }
    state.counters["first_screen_ms"] = total / double(state.iterations());
    state.counters["tiles"] = tiles;
}
BENCHMARK(BM_ReferenceFirstScreenThumbnailsAlone)
    ->Iterations(3)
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
