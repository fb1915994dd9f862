#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/UserDefaults.h"
#include "services/FileScanner.h"
#include "services/XMPService.h"
#include "utilities/PhotoCatalog.h"
#include "viewmodels/LibraryViewModel.h"
#include "support/WidgetBench.h"

namespace {

constexpr int folderCount = 200;
constexpr int pairsPerFolder = 25;    // a RAW file, its JPEG and its rated sidecar
constexpr int singlesPerFolder = 50;  // JPEG files shot alone
constexpr int photoCount = folderCount * (2 * pairsPerFolder + singlesPerFolder);

QByteArray sidecar(int rating) {
    return QByteArray(
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
               "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"") +
           QByteArray::number(rating) + "\"/></rdf:RDF></x:xmpmeta>\n";
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// A card of 20,000 photos in 200 folders: 5,000 RAW+JPEG shots with a sidecar each and
// 10,000 JPEG files shot alone. Made once per run.
const QString& card() {
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int f = 0; f < folderCount; ++f) {
            const QString folder = dir->filePath(QString("DCIM/%1CANON").arg(100 + f));
            QDir().mkpath(folder);
            int number = 0;
            for (int i = 0; i < pairsPerFolder; ++i, ++number) {
                const QString base =
                    QString("%1/IMG_%2").arg(folder).arg(number, 4, 10, QChar('0'));
                write(base + ".CR3", "raw");
                write(base + ".JPG", "jpeg");
                write(base + ".xmp", sidecar(i % 6));
            }
            for (int i = 0; i < singlesPerFolder; ++i, ++number) {
                write(QString("%1/IMG_%2.JPG").arg(folder).arg(number, 4, 10, QChar('0')), "jpeg");
            }
        }
    }
    static const QString path = dir->filePath("DCIM");
    return path;
}

// From choosing the card as the source to its photos being published, sorted and shown.
void BM_LibraryScanToPublished(benchmark::State& state) {
    const QString source = card();
    // Settings on a RAM disk where there is one, so that recording the last source does
    // not wait for a disk flush.
    QTemporaryDir settings(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                               ? QStringLiteral("/dev/shm/library_bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/library_bench-XXXXXX"));
    sorvela::UserDefaults defaults(settings.filePath("defaults.json"));
    sorvela::LibraryViewModel model({}, &defaults);
    auto scanToEnd = [&] {
        QEventLoop loop;
        QObject::connect(&model, &sorvela::LibraryViewModel::isScanningChanged, &loop, [&] {
            if (!model.isScanning()) {
                loop.quit();
            }
        });
        model.setSourceURL(source);
        if (model.isScanning()) {
            loop.exec();
        }
    };
    scanToEnd();  // warms the page cache as the reference is warmed
    for (auto _ : state) {
        state.PauseTiming();
        model.setSourceURL(std::nullopt);
        state.ResumeTiming();
        scanToEnd();
        if (model.visibleItems().size() != photoCount) {
            state.SkipWithError("wrong number of photos");
        }
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
}
BENCHMARK(BM_LibraryScanToPublished)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the bare scan of the same card plus reading its RAW shots' sidecars.
void BM_ScanPlusReadRatingsReference(benchmark::State& state) {
    const QString source = card();
    QStringList sidecars;
    for (const sorvela::PhotoItem& photo : sorvela::FileScanner::collect(source)) {
        if (sorvela::MediaKinds::ofPath(photo.url) == sorvela::MediaKind::raw) {
            sidecars.append(sorvela::FileURL::sidecarURL(photo.url));
        }
    }
    for (auto _ : state) {
        const auto photos = sorvela::FileScanner::collect(source);
        const auto ratings = sorvela::XMPService::readRatings(sidecars);
        if (photos.size() != photoCount || ratings.isEmpty()) {
            state.SkipWithError("wrong scan");
        }
        benchmark::DoNotOptimize(ratings.size());
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
}
BENCHMARK(BM_ScanPlusReadRatingsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sort and search keys the scan works out for its photos.
void BM_CatalogOfScan(benchmark::State& state) {
    const auto photos = sorvela::FileScanner::collect(card());
    for (auto _ : state) {
        sorvela::PhotoCatalog catalog(photos);
        benchmark::DoNotOptimize(catalog.count());
    }
    state.SetItemsProcessed(state.iterations() * photoCount);
}
BENCHMARK(BM_CatalogOfScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return sorvela::bench::runCoreBenchmarks(argc, argv); }
