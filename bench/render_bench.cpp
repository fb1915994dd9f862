#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "utilities/ColorCube.h"
#include "utilities/FilterChain.h"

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

const QImage& preview1024() {
    static const QImage image = makePhoto(1024, 683);
    return image;
}

// A colour transform with the shape of a real look: an S-curve on each channel and a
// saturation change, with the pow calls a look's gain step makes.
ColorCube::Color filmLook(const ColorCube::Color& c) {
    ColorCube::Color out;
    for (int i = 0; i < 3; ++i) {
        const double linear = std::pow((c[i] + 0.055) / 1.055, 2.4) * 1.2;
        const double encoded = std::pow(std::min(linear, 1.0), 1 / 2.4) * 1.055 - 0.055;
        out[i] = encoded + (encoded - std::sin(encoded * 6.283185307179586) / 6.283185307179586 -
                            encoded) * 0.3;
    }
    const double luma = 0.299 * out[0] + 0.587 * out[1] + 0.114 * out[2];
    for (double& v : out) {
        v = std::clamp(luma + (v - luma) * 0.85, 0.0, 1.0);
    }
    return out;
}

FilterChain::Settings everyEffect(const QImage& image) {
    const double longSide = std::max(image.width(), image.height());
    FilterChain::Settings settings;
    settings.texture = {0.25 * 0.6, longSide * 0.004};
    settings.clarity = {0.3 * 0.8, longSide * 0.02};
    settings.cube = ColorCube::build(filmLook);
    settings.vignette = FilterChain::Vignette{-0.3, 0.5, 0.5};
    settings.grain = FilterChain::Grain{0.25, 0.25};
    return settings;
}

// Renders in 512-row strips above 4 MP, as the renderer does.
void renderImage(const QImage& image, const FilterChain::Settings& settings) {
    FilterChain chain(image, settings);
    QImage out(image.size(), FilterChain::outputFormat(false));
    const bool strips = qint64(image.width()) * image.height() > 4'000'000;
    const int strip = strips ? 512 : image.height();
    for (int y = 0; y < image.height(); y += strip) {
        chain.render(out, y, strip);
    }
    benchmark::DoNotOptimize(out.constBits());
}

void BM_Render(benchmark::State& state, const QImage& (*image)()) {
    const QImage& source = image();
    const FilterChain::Settings settings = everyEffect(source);
    for (auto _ : state) {
        renderImage(source, settings);
    }
    state.SetBytesProcessed(state.iterations() * source.sizeInBytes());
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

void BM_CubeBuild(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ColorCube::build(filmLook));
    }
}

BENCHMARK_CAPTURE(BM_Copy, 24MP, photo24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Render, 24MP, photo24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Copy, 1024px, preview1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Render, 1024px, preview1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CubeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
