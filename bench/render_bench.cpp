#include <QColorSpace>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "models/DevelopPreset.h"
#include "utilities/PresetRenderer.h"

namespace {

using namespace sorvela;

// A photo-like image: gradients and fine texture, so nothing is uniform.
QImage makePhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int detail = ((x * 7) ^ (y * 13)) & 31;
            row[x] = qRgb((x * 255 / width + detail) & 255, (y * 255 / height + detail) & 255,
                          ((x + y) * 127 / (width + height) + detail) & 255);
        }
    }
    return image;
}

const QImage& photo24MP() {
    static const QImage image = makePhoto(6000, 4000);
    return image;
}

const QImage& previewP3() {
    static const QImage image = [] {
        QImage p3 = makePhoto(1024, 683);
        p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        return p3;
    }();
    return image;
}

const QImage& preview1024() {
    static const QImage image = makePhoto(1024, 683);
    return image;
}

// A preset with every spatial effect and a busy colour transform: tone sliders, both
// curve kinds, band shifts, saturation, vibrance and colour grades.
const DevelopPreset& filmPreset() {
    static const DevelopPreset preset(
        QStringLiteral("bench.xmp"), QStringLiteral("Bench"), std::nullopt,
        PresetSettings{
            {"Exposure2012", 0.35},
            {"Contrast2012", 25.0},
            {"Highlights2012", -40.0},
            {"Shadows2012", 30.0},
            {"Whites2012", 10.0},
            {"Blacks2012", -12.0},
            {"ParametricShadows", 10.0},
            {"ParametricHighlights", -15.0},
            {"ToneCurvePV2012", std::vector<double>{0, 12, 64, 58, 128, 132, 192, 200, 255, 245}},
            {"ToneCurvePV2012Red", std::vector<double>{0, 0, 128, 136, 255, 255}},
            {"HueAdjustmentOrange", -10.0},
            {"SaturationAdjustmentBlue", -30.0},
            {"Saturation", 10.0},
            {"Vibrance", 20.0},
            {"ColorGradeShadowSat", 20.0},
            {"ColorGradeShadowHue", 210.0},
            {"Clarity2012", 30.0},
            {"Texture", 25.0},
            {"PostCropVignetteAmount", -30.0},
            {"GrainAmount", 25.0},
            {"GrainSize", 25.0},
        });
    return preset;
}

// The fastest of `runs` timings of `work`, in milliseconds: on a shared machine the
// fastest run is the one least disturbed by other work.
template <class F>
double fastestMs(int runs, F work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// Processor time used by every thread of the process so far.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The preview path: 8 bits, preview precision, strips above 4 MP. The colour cube is
// built before timing starts, as a slider drag reuses it for every frame. The counters
// give the fastest render and the fastest plain copy of the same buffer, timed in the
// same run, and their ratio.
void BM_Render(benchmark::State& state, const QImage& (*image)()) {
    const QImage& source = image();
    PresetRenderer::cubeData(filmPreset());
    std::vector<uchar> copy(source.sizeInBytes());
    const double copyMs = fastestMs(50, [&] {
        std::memcpy(copy.data(), source.constBits(), copy.size());
        benchmark::ClobberMemory();
    });
    double renderMs = 1e300;
    double cpuMs = 1e300;
    for (auto _ : state) {
        const double cpuStart = processCpuMs();
        const auto start = std::chrono::steady_clock::now();
        auto out = PresetRenderer::apply(filmPreset(), source, PresetRenderer::context(), false);
        benchmark::DoNotOptimize(out->constBits());
        const auto end = std::chrono::steady_clock::now();
        renderMs = std::min(renderMs, std::chrono::duration<double, std::milli>(end - start).count());
        cpuMs = std::min(cpuMs, processCpuMs() - cpuStart);
    }
    // The processor time of every thread, which a busy machine does not inflate the way
    // it does the elapsed time: divided by the cores, it is the render on an idle one.
    state.counters["cpu_ms"] = cpuMs;
    state.counters["cpu_ms_per_core"] = cpuMs / std::thread::hardware_concurrency();
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
    state.counters["fastest_ms"] = renderMs;
    state.counters["copy_ms"] = copyMs;
    state.counters["x_copy"] = renderMs / copyMs;
}

// The physical floor: copying the pixel buffer once.
void BM_Copy(benchmark::State& state, const QImage& (*image)()) {
    const QImage& source = image();
    std::vector<uchar> target(source.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(target.data(), source.constBits(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
}

// A new revision every time, so every iteration builds the 35,937-entry table.
void BM_CubeBuild(benchmark::State& state) {
    double amount = 1.0;
    for (auto _ : state) {
        amount = amount > 0.5 ? amount - 0.001 : 1.0;
        benchmark::DoNotOptimize(PresetRenderer::cubeData(filmPreset().atAmount(amount)));
    }
}

BENCHMARK_CAPTURE(BM_Copy, 24MP, photo24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Render, 24MP, photo24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, 1024px, preview1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Render, 1024px, preview1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Render, P3, previewP3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CubeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
