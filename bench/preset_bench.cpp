#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "models/DevelopPreset.h"
#include "utilities/LRTemplatePresetReader.h"
#include "utilities/XMPPresetReader.h"

namespace {

// Every preset of the shared sample folder; the preset library loads its folder like this
// at every launch.
QStringList sharedPresets() {
    QStringList paths;
    for (const char* kind : {"lrtemplate", "xmp"}) {
        const QDir folder(QStringLiteral(SORVELA_SHARED_TESTDATA "/presets/") +
                          QLatin1String(kind));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            paths << folder.filePath(name);
        }
    }
    return paths;
}

// Reported as items (presets) per second: microseconds per preset = 1e6 / items_per_second.
void reportPerPreset(benchmark::State& state, qsizetype presets) {
    state.SetItemsProcessed(state.iterations() * presets);
}

// Reading the file, parsing it and compiling its look: what the preset library pays.
void BM_LoadEverySharedPreset(benchmark::State& state) {
    const QStringList paths = sharedPresets();
    if (paths.isEmpty()) {
        state.SkipWithError("shared presets not found beside the project");
        return;
    }
    for (auto _ : state) {
        for (const QString& path : paths) {
            const sorvela::DevelopPreset::LoadResult result = sorvela::DevelopPreset::load(path);
            benchmark::DoNotOptimize(result.hasValue());
        }
    }
    reportPerPreset(state, paths.size());
}
BENCHMARK(BM_LoadEverySharedPreset)->Unit(benchmark::kMicrosecond);

// The readers alone over bytes already in memory, to tell parsing from look compilation
// and file access.
void BM_ParseEverySharedPreset(benchmark::State& state) {
    std::vector<std::pair<QString, QByteArray>> files;
    for (const QString& path : sharedPresets()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            files.emplace_back(path, file.readAll());
        }
    }
    if (files.empty()) {
        state.SkipWithError("shared presets not found beside the project");
        return;
    }
    const QString name = QStringLiteral("preset");
    for (auto _ : state) {
        for (const auto& [path, bytes] : files) {
            const sorvela::PresetFileReadResult result =
                path.endsWith(u".xmp") ? sorvela::XMPPresetReader::readBytes(bytes, name)
                                       : sorvela::LRTemplatePresetReader::readBytes(bytes, name);
            benchmark::DoNotOptimize(result.index());
        }
    }
    reportPerPreset(state, qsizetype(files.size()));
}
BENCHMARK(BM_ParseEverySharedPreset)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
