// The preset panel's tile previews: what an amount change costs all visible tiles against
// one render of the same small source, and how long the main thread stalls while the
// amount is dragged with the panel on screen.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "models/DevelopPreset.h"
#include "platform/UserDefaults.h"
#include "utilities/PresetRenderer.h"
#include "utilities/PresetTileRenderer.h"
#include "viewmodels/LibraryViewModel.h"
#include "viewmodels/PresetStore.h"
#include "views/presets/PresetGridView.h"
#include "support/WidgetBench.h"
#include "views/presets/PresetInspector.h"

namespace {

using namespace sorvela;

// Sets the number of presets made, tiles requested and presets written to the built-in file.
constexpr int visibleTiles = 40;

QImage source240() {
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int detail = ((x * 7) ^ (y * 13)) & 31;
            // Channel values wrap at 256: at x = 239 with detail 31, red is 270 & 255 = 14.
            image.setPixel(x, y, qRgb((x + detail) & 255, (y + detail) & 255, (x + y) / 2 & 255));
        }
    }
    return image;
}

// Presets as busy as the built-in ones: tone, curve-free colour and local contrast.
QList<DevelopPreset> presets() {
    // Exposure, saturation and temperature change with i (preset 0: 0.1, -10, 5000; preset 39:
    // 0.49, 29, 5780), so each preset needs its own colour table.
    QList<DevelopPreset> list;
    for (int i = 0; i < visibleTiles; ++i) {
        list.append(DevelopPreset(QStringLiteral("p%1").arg(i), QStringLiteral("Preset %1").arg(i),
                                  std::nullopt,
                                  PresetSettings{{"Exposure2012", 0.1 + i * 0.01},
                                                 {"Contrast2012", 20.0},
                                                 {"Saturation", -10.0 + i},
                                                 {"Clarity2012", 15.0},
                                                 {"Temperature", 5000.0 + i * 20}}));
    }
    return list;
}

void BM_OneTileRender(benchmark::State& state) {
    const QImage source = source240();
    const DevelopPreset preset = presets().first();
    double amount = 0.5;
    for (auto _ : state) {
        // A new amount each time: a new table, as after a slider move.
        amount = amount > 0.9 ? 0.3 : amount + 0.001;
        const DevelopPreset atAmount = preset.atAmount(amount);
        // The cube is built inside the timed loop, so the time includes the table as well as
        // applying it.
        const auto cube = PresetRenderer::buildCube(atAmount, PresetRenderer::outputColorSpace(source));
        auto image = PresetRenderer::apply(atAmount, source, PresetRenderer::context(), false, cube);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_OneTileRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FortyTilesAfterAnAmountChange(benchmark::State& state) {
    const QImage source = source240();
    const QList<DevelopPreset> list = presets();
    // The renderer and receiver outlive every iteration; each delivery callback is tied to the
    // receiver.
    PresetTileRenderer renderer;
    QObject receiver;
    double amount = 0.5;
    for (auto _ : state) {
        amount = amount > 0.9 ? 0.3 : amount + 0.001;
        int delivered = 0;
        for (int i = 0; i < visibleTiles; ++i) {
            // Tile ids are the same each iteration, only the amount changes.
            renderer.request(QString::number(i), source, QStringLiteral("/bench.jpg"), list[i], amount,
                             &receiver, [&delivered](const QImage&) { ++delivered; });
        }
        // WaitForMoreEvents blocks until an event arrives, so the wait does not spin while tiles
        // render.
        while (delivered < visibleTiles) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
}
BENCHMARK(BM_FortyTilesAfterAnAmountChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drags the amount for three seconds (a change every 16 ms) with the panel showing forty
// expanded tiles, and reports the longest gap between two turns of the event loop.
void BM_LongestStallDuringAThreeSecondDrag(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    QString json = QStringLiteral(R"({"categories":[{"name":"Bench","presets":[)");
    for (int i = 0; i < visibleTiles; ++i) {
        // The first preset has no leading comma, so the array stays valid JSON.
        json += QStringLiteral(R"(%1{"name":"Preset %2","description":"","settings":{"Exposure2012":%3,"Contrast2012":20,"Clarity2012":15,"Saturation":%4}})")
                    .arg(i == 0 ? "" : ",")
                    .arg(i)
                    .arg(0.1 + i * 0.01)
                    .arg(-10 + i);
    }
    json += QStringLiteral("]}]}");
    QFile file(dir.filePath("BuiltIn.json"));
    file.open(QIODevice::WriteOnly);
    file.write(json.toUtf8());
    file.close();
    // The store reads the built-in file just written; expanding the Bench category puts its tiles
    // in the grid.
    PresetStore store({dir.filePath("Presets"), dir.filePath("BuiltIn.json"), &defaults});
    store.setExpandedCategories({"Bench"});
    LibraryViewModel library(LibraryDesktop{}, &defaults);
    PresetInspector panel(library, store, nullptr, nullptr, &defaults);
    // 2400 pixels of height is tall enough for all forty tiles.
    panel.resize(560, 2400);  // every tile on screen
    panel.show();
    panel.grid()->setSource(PresetGridView::Source{source240(), QStringLiteral("/bench.jpg")});

    // Both are maxima kept across iterations and reported once at the end.
    double longest = 0;
    double longestSet = 0;
    for (auto _ : state) {
        QElapsedTimer drag;
        QElapsedTimer turn;
        drag.start();
        turn.start();
        QTimer slider;
        slider.setInterval(16);
        double amount = 0.2;
        QObject::connect(&slider, &QTimer::timeout, [&] {
            // Amount climbs by 0.01 from 0.2 and returns to 0.2 once above 0.95, a cycle of 76
            // changes, about 1.2 s at 16 ms each.
            amount = amount > 0.95 ? 0.2 : amount + 0.01;
            QElapsedTimer set;
            set.start();
            // Times setAmount alone, as the timer's slot runs it on the main thread.
            store.setAmount(amount);
            longestSet = std::max(longestSet, double(set.nsecsElapsed()) / 1e6);
        });
        slider.start();
        while (drag.elapsed() < 3000) {
            // Each call waits at most 5 ms, so on an idle loop turns stay near 5 ms; a longer gap
            // means work held the main thread.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // The gap runs from the previous restart, so it includes the events just processed.
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        }
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["longest_amount_change_ms"] = longestSet;
}
BENCHMARK(BM_LongestStallDuringAThreeSecondDrag)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// A widget application is needed because the inspector panel is shown.
int main(int argc, char** argv) { return sorvela::bench::runWidgetBenchmarks(argc, argv); }
