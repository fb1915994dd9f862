/*
 * Times how costly a colour look is to build and use. buildCube evaluates PresetLook::apply over a
 * 33-step grid of red, green and blue, and it does this for three looks: the default look, the
 * busy preset, and that preset with grayscale turned on. A separate case times only constructing a
 * look from settings and asking whether it is the identity.
 */
#include <benchmark/benchmark.h>

#include "models/PresetLook.h"

namespace {

using sorvela::PresetLook;
using sorvela::PresetSettings;
using sorvela::RGBColor;

// A preset that exercises every per-colour step: gain, tone sliders, both curve kinds,
// band shifts, saturation and vibrance, and three grades.
PresetSettings busyPreset() {
    return {
        {"WhiteBalance", QStringLiteral("Custom")},
        {"Temperature", 6200.0},
        {"Tint", 8.0},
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
        {"ToneCurvePV2012Blue", std::vector<double>{0, 8, 255, 250}},
        {"HueAdjustmentOrange", -10.0},
        {"SaturationAdjustmentBlue", -30.0},
        {"LuminanceAdjustmentGreen", 20.0},
        {"Saturation", 10.0},
        {"Vibrance", 20.0},
        {"ColorGradeShadowSat", 20.0},
        {"ColorGradeShadowHue", 210.0},
        {"ColorGradeHighlightSat", 15.0},
        {"ColorGradeHighlightHue", 40.0},
        {"ColorGradeGlobalLum", 5.0},
    };
}

// One colour cube: 33 × 33 × 33 evaluations, as the renderer builds it.
void buildCube(const PresetLook& look, benchmark::State& state) {
    constexpr int size = 33;
    for (auto _ : state) {
        double sum = 0;
        for (int r = 0; r < size; ++r) {
            for (int g = 0; g < size; ++g) {
                for (int b = 0; b < size; ++b) {
                    // Each index is divided by 32, so index 0 gives 0.0, index 32 gives exactly
                    // 1.0 and index 16 gives 0.5, covering both ends of the range.
                    const RGBColor out = look.apply({r / 32.0, g / 32.0, b / 32.0});
                    // Summing every output and passing the sum to DoNotOptimize keeps the compiler
                    // from discarding the apply calls as unused.
                    sum += out.red + out.green + out.blue;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration counts 33 × 33 × 33 = 35,937 colours, so the reported rate is colours per
    // second.
    state.SetItemsProcessed(state.iterations() * size * size * size);
}

void BM_CubeOfIdentityLook(benchmark::State& state) {
    buildCube(PresetLook(), state);
}
BENCHMARK(BM_CubeOfIdentityLook)->Unit(benchmark::kMillisecond);

void BM_CubeOfBusyLook(benchmark::State& state) {
    buildCube(PresetLook(busyPreset()), state);
}
BENCHMARK(BM_CubeOfBusyLook)->Unit(benchmark::kMillisecond);

void BM_CubeOfMonochromeLook(benchmark::State& state) {
    PresetSettings settings = busyPreset();
    // This is the busy preset plus the grayscale switch and a red mixer value, so its time differs
    // from BM_CubeOfBusyLook only in those two settings.
    settings.insert("ConvertToGrayscale", true);
    settings.insert("GrayMixerRed", 30.0);
    buildCube(PresetLook(settings), state);
}
BENCHMARK(BM_CubeOfMonochromeLook)->Unit(benchmark::kMillisecond);

// Compiling a look, dominated by its identity test.
void BM_CompileBusyLook(benchmark::State& state) {
    const PresetSettings settings = busyPreset();
    for (auto _ : state) {
        // The identity result goes to DoNotOptimize, so the construction cannot be skipped as dead
        // code.
        benchmark::DoNotOptimize(PresetLook(settings).isIdentity());
    }
}
BENCHMARK(BM_CompileBusyLook)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
