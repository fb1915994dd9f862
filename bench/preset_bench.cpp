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
QStringList sharedPresets(std::initializer_list<const char*> kinds = {"lrtemplate", "xmp"}) {
    QStringList paths;
    for (const char* kind : kinds) {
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
// and file access: argument 0 reads the Lua-table presets, 1 the XMP presets.
void BM_ParseSharedPresets(benchmark::State& state) {
    std::vector<std::pair<QString, QByteArray>> files;
    const QStringList paths =
        state.range(0) == 0 ? sharedPresets({"lrtemplate"}) : sharedPresets({"xmp"});
    for (const QString& path : paths) {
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
BENCHMARK(BM_ParseSharedPresets)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
