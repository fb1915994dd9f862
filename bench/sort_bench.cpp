#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <random>

#include "platform/UserDefaults.h"
#include "viewmodels/LibraryViewModel.h"
#include "support/WidgetBench.h"

namespace {

using sorvela::LibraryViewModel;
using sorvela::PhotoItem;

// A card's worth of photos: RAW+JPEG pairs and single JPEGs in folders of 500, dated
// over a day with every twentieth file undated, in scan order.
QList<PhotoItem> photos(int count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<qint64> seconds(0, 86'400);
    std::uniform_int_distribution<qint64> size(1'000'000, 60'000'000);
    const QDateTime day(QDate(2024, 5, 17), QTime(6, 0), Qt::UTC);
    QList<PhotoItem> items;
    items.reserve(count);
    for (int i = 0; items.size() < count; ++i) {
        const QString base =
            QString("/media/me/CARD/DCIM/%1CANON/IMG_%2").arg(100 + i / 500).arg(i % 10000);
        std::optional<QDateTime> created;
        if (i % 20 != 0) {
            created = day.addSecs(seconds(random));
        }
        if (i % 3 == 0) {
            items.append(PhotoItem{base + ".CR3", size(random) * 2, created});
            if (items.size() == count) {
                break;
            }
        }
        items.append(PhotoItem{base + ".JPG", size(random) / 4, created});
    }
    return items;
}

// Settings on a RAM disk where there is one: every change of the sort order is saved at
// once, and the disk's flush would otherwise swamp the sort being measured.
QString settingsFolderTemplate() {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        return QStringLiteral("/dev/shm/sort_bench-XXXXXX");
    }
    return QDir::tempPath() + QStringLiteral("/sort_bench-XXXXXX");
}

struct Library {
    QTemporaryDir settings{settingsFolderTemplate()};
    std::unique_ptr<sorvela::UserDefaults> defaults;
    std::unique_ptr<LibraryViewModel> model;

    explicit Library(int count)
        : defaults(std::make_unique<sorvela::UserDefaults>(settings.filePath("defaults.json"))),
          model(std::make_unique<LibraryViewModel>(sorvela::LibraryDesktop{}, defaults.get())) {
        model->setItems(photos(count));
    }
};

// A change of direction: a whole re-sort followed by a re-filter, as the sort menu does.
void BM_Resort(benchmark::State& state) {
    Library library(int(state.range(1)));
    LibraryViewModel& model = *library.model;
    model.setSortOrder(LibraryViewModel::SortOrder(state.range(0)));
    bool ascending = true;
    for (auto _ : state) {
        ascending = !ascending;
        model.setSortsAscending(ascending);
        benchmark::DoNotOptimize(model.visibleItems().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.SetLabel(LibraryViewModel::rawValue(model.sortOrder()).toStdString());
}
BENCHMARK(BM_Resort)->ArgsProduct({{0, 1, 2}, {20'000, 100'000}})->Unit(benchmark::kMillisecond);

// A re-sort and re-filter while a search text is set.
void BM_ResortWithSearch(benchmark::State& state) {
    Library library(int(state.range(0)));
    LibraryViewModel& model = *library.model;
    model.setSearchText(QStringLiteral(" img_1 "));
    bool ascending = true;
    for (auto _ : state) {
        ascending = !ascending;
        model.setSortsAscending(ascending);
        benchmark::DoNotOptimize(model.visibleItems().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResortWithSearch)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Typing in the search field: a re-filter per key.
void BM_FilterBySearch(benchmark::State& state) {
    Library library(int(state.range(0)));
    LibraryViewModel& model = *library.model;
    const QString texts[] = {QStringLiteral("img_12"), QStringLiteral("img_1")};
    int next = 0;
    for (auto _ : state) {
        model.setSearchText(texts[next++ % 2]);
        benchmark::DoNotOptimize(model.visibleItems().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterBySearch)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Holding an arrow key: a move and the focused index the views ask for after it.
void BM_MoveFocus(benchmark::State& state) {
    Library library(int(state.range(0)));
    LibraryViewModel& model = *library.model;
    model.setColumnCount(8);
    model.setFocusedID(model.visibleItems()[model.visibleItems().size() / 2].url);
    int step = 0;
    for (auto _ : state) {
        model.moveFocus(step++ % 2 == 0 ? LibraryViewModel::MoveDirection::down
                                        : LibraryViewModel::MoveDirection::up);
        benchmark::DoNotOptimize(model.focusedIndex());
    }
}
BENCHMARK(BM_MoveFocus)->Arg(20'000)->Arg(100'000);

// The reference: a plain sort of copies of as many texts.
void BM_SortStringCopiesReference(benchmark::State& state) {
    QStringList names;
    for (const PhotoItem& photo : photos(int(state.range(0)))) {
        names.append(photo.url);
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    for (auto _ : state) {
        QStringList copies = names;
        std::sort(copies.begin(), copies.end());
        benchmark::DoNotOptimize(copies.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortStringCopiesReference)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sorvela::bench::runCoreBenchmarks(argc, argv); }
