// Copying a card's worth of photos: our verified copy job against `cp -r` followed by
// `sync`, on the same files, with the page cache emptied the same way before each.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/FileOperations.h"
#include "services/CopyService.h"

namespace {

using sorvela::CopyService;

// About 2 GB in the sizes a camera writes: RAW files of 25 MB and JPEGs of 8 MB.
constexpr int rawFiles = 60;
constexpr qint64 rawSize = 25'000'000;
constexpr int jpegFiles = 62;
constexpr qint64 jpegSize = 8'000'000;

class Card {
public:
    Card() {
        QDir().mkpath(source());
        QByteArray block(1 << 20, Qt::Uninitialized);
        auto* words = reinterpret_cast<quint32*>(block.data());
        QRandomGenerator random(20261214);
        auto write = [&](const QString& name, qint64 size) {
            QFile file(source() + "/" + name);
            if (!file.open(QIODevice::WriteOnly)) {
                std::abort();
            }
            for (qint64 written = 0; written < size;) {
                random.fillRange(words, block.size() / 4);
                const qint64 chunk = std::min<qint64>(block.size(), size - written);
                file.write(block.constData(), chunk);
                written += chunk;
            }
            items_.append({file.fileName(), size, std::nullopt});
            bytes_ += size;
        };
        for (int i = 0; i < rawFiles; ++i) {
            write(QString("IMG_%1.CR3").arg(i, 4, 10, QChar('0')), rawSize);
        }
        for (int i = 0; i < jpegFiles; ++i) {
            write(QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0')), jpegSize);
        }
        ::sync();
    }

    QString source() const { return folder_.filePath("card"); }
    QString destination() const { return folder_.filePath("copy"); }
    const QList<sorvela::PhotoItem>& items() const { return items_; }
    qint64 bytes() const { return bytes_; }

    // Empties the destination and the page cache, so both contenders read from the disk
    // and write into empty memory.
    void reset() const {
        sorvela::FileOperations::removeItem(destination());
        ::sync();
        for (const auto& item : items_) {
            const int fd = ::open(item.url.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
        if (std::FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3\n", drop);
            std::fclose(drop);
        }
    }

private:
    QTemporaryDir folder_{QDir::tempPath() + "/sorvela-copy-bench-XXXXXX"};
    QList<sorvela::PhotoItem> items_;
    qint64 bytes_ = 0;
};

Card& card() {
    static Card instance;
    return instance;
}

void BM_CopyServiceCopy(benchmark::State& state) {
    Card& files = card();
    const CopyService service;
    for (auto _ : state) {
        state.PauseTiming();
        files.reset();
        state.ResumeTiming();
        const auto plans =
            service.planNow(files.items(), files.destination(), files.source(), false, std::nullopt);
        const auto report =
            service.copy(plans, files.destination(), {}, [](const CopyService::Progress&) {})
                .result();
        // Our copies are already on the device; the same closing sync as cp gets.
        ::sync();
        if (report.copied != files.items().size()) {
            state.SkipWithError("not every file was copied");
        }
    }
    state.SetBytesProcessed(state.iterations() * files.bytes());
}

void BM_CpRecursiveAndSync(benchmark::State& state) {
    Card& files = card();
    const QByteArray command =
        ("cp -r '" + files.source() + "' '" + files.destination() + "' && sync").toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        files.reset();
        state.ResumeTiming();
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("cp failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * files.bytes());
}

BENCHMARK(BM_CpRecursiveAndSync)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyServiceCopy)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
