// HEIF exports weighed against JPEG exports of the same photos, through the export itself
// (decode, write, flush and read back from the disk), at the qualities of the export sheet.
// Per quality and photo it prints the HEIF's size over the JPEG's, each file's PSNR against
// the decoded original (each read back with our own decoder), and the time of the HEIF
// export over the JPEG one (the faster of --runs exports of each, taken in turn so that a
// busy machine weighs on both alike); then each quality's totals, with the load average:
// on a busy machine the times mean little without it.
//     export_bench [--qualities 50,55,...] [--runs 1] [photo...]
// With no photos it takes every photo of the test data's jpeg, heif and raw folders that
// decodes to an image (the stripped files' placeholders do not count).
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include <time.h>

#include "platform/ImageEncoder.h"
#include "platform/SignalToNoise.h"
#include "services/CopyService.h"
#include "services/ExportRendering.h"
#include "utilities/ImageDecoder.h"

namespace {

using sorvela::CopyService;
using sorvela::ExportSettings;

// Smaller decodes are the stripped files' placeholders, not photos.
constexpr int smallestPhotoSide = 256;

struct Export {
    qint64 bytes = 0;
    double seconds = 0;
    // The processor time of all the export's threads, which a busy machine stretches less.
    double processorSeconds = 0;
    double decibels = 0;
};

struct Totals {
    qint64 jpegBytes = 0;
    qint64 heifBytes = 0;
    double jpegSeconds = 0;
    double heifSeconds = 0;
    double jpegProcessorSeconds = 0;
    double heifProcessorSeconds = 0;
    double lowestGain = std::numeric_limits<double>::infinity();
    double highestGain = -std::numeric_limits<double>::infinity();
    double highestTimeRatio = 0;
    double highestSizeRatio = 0;
};

QString loadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) {
        return QStringLiteral("?");
    }
    return QStringLiteral("%1/%2/%3")
        .arg(load[0], 0, 'f', 1)
        .arg(load[1], 0, 'f', 1)
        .arg(load[2], 0, 'f', 1);
}

QStringList testDataPhotos() {
    QStringList photos;
    for (const char* folder : {"jpeg", "heif", "raw"}) {
        QDirIterator it(QStringLiteral(SORVELA_SHARED_TESTDATA "/") + QLatin1String(folder),
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            photos.append(it.next());
        }
    }
    photos.sort();
    return photos;
}

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One export of `source` into `destination` as the copy job runs it, timed (elapsed and
// processor seconds); the file is left for the caller to read back.
std::pair<double, double> timedExport(const QString& source, const QString& destination,
                                      ExportSettings::Format format, double quality) {
    QFile::remove(destination);
    CopyService::Plan plan;
    plan.source = source;
    plan.destination = destination;
    plan.action = CopyService::Plan::Action::render;
    plan.settings.format = format;
    plan.settings.quality = quality;
    QElapsedTimer timer;
    const double processorStart = processorSeconds();
    timer.start();
    sorvela::ExportRendering::render(plan, std::nullopt);
    return {timer.nsecsElapsed() / 1e9, processorSeconds() - processorStart};
}

Export measure(const QString& source, const QImage& original, const QString& destination,
               ExportSettings::Format format, double quality, int runs) {
    Export result;
    result.seconds = std::numeric_limits<double>::infinity();
    result.processorSeconds = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto [seconds, processor] = timedExport(source, destination, format, quality);
        result.seconds = std::min(result.seconds, seconds);
        result.processorSeconds = std::min(result.processorSeconds, processor);
    }
    result.bytes = QFileInfo(destination).size();
    const auto back = sorvela::ImageDecoder::decodeOriginal(destination);
    result.decibels = back ? sorvela::peakSignalToNoise(original, *back)
                           : std::numeric_limits<double>::quiet_NaN();
    QFile::remove(destination);
    return result;
}

QList<int> parseQualities(const QString& list) {
    QList<int> qualities;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        qualities.append(item.toInt());
    }
    return qualities;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The sheet's slider runs from 50 to 100 in steps of one; these span it, with its
    // default of 92.
    QList<int> qualities = {50, 60, 70, 80, 85, 90, 92, 95, 98, 100};
    int runs = 1;
    QStringList photos;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--qualities") && i + 1 < arguments.size()) {
            qualities = parseQualities(arguments[++i]);
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (!arguments[i].startsWith(QLatin1String("--"))) {
            photos.append(arguments[i]);
        }
    }
    if (!sorvela::ImageEncoder::canWrite(sorvela::ImageEncoder::Type::heic)) {
        std::printf("no HEVC encoder is installed\n");
        return 0;
    }
    if (photos.isEmpty()) {
        photos = testDataPhotos();
    }
    struct Photo {
        QString path;
        QImage original;
    };
    QList<Photo> decoded;
    for (const QString& path : photos) {
        const auto image = sorvela::ImageDecoder::decodeOriginal(path);
        if (image && std::max(image->width(), image->height()) >= smallestPhotoSide) {
            decoded.append({path, *image});
        }
    }
    std::printf("%lld photos, %d run(s) each, load %s at the start\n",
                static_cast<long long>(decoded.size()), runs, qPrintable(loadAverage()));

    QTemporaryDir out;
    const QString jpegFile = out.filePath(QStringLiteral("export.jpg"));
    const QString heifFile = out.filePath(QStringLiteral("export.heic"));
    QList<QPair<int, Totals>> summary;
    for (const int quality : qualities) {
        std::printf("\nquality %d (load %s)\n", quality, qPrintable(loadAverage()));
        std::printf("%-38s %11s %9s %9s %6s %7s %7s %6s %7s %7s %6s %6s\n", "photo", "image",
                    "JPEG kB", "HEIF kB", "size", "JPEG dB", "HEIF dB", "diff", "JPEG s", "HEIF s",
                    "time", "CPU");
        Totals totals;
        for (const Photo& photo : decoded) {
            const Export jpeg = measure(photo.path, photo.original, jpegFile,
                                        ExportSettings::Format::jpeg, quality / 100.0, runs);
            const Export heif = measure(photo.path, photo.original, heifFile,
                                        ExportSettings::Format::heif, quality / 100.0, runs);
            const double sizeRatio = double(heif.bytes) / double(jpeg.bytes);
            const double gain = heif.decibels - jpeg.decibels;
            const double timeRatio = heif.seconds / jpeg.seconds;
            std::printf(
                "%-38s %5dx%-5d %9.0f %9.0f %6.2f %7.2f %7.2f %+6.2f %7.2f %7.2f %6.2f %6.2f\n",
                qPrintable(QFileInfo(photo.path).fileName()), photo.original.width(),
                photo.original.height(), jpeg.bytes / 1e3, heif.bytes / 1e3, sizeRatio,
                jpeg.decibels, heif.decibels, gain, jpeg.seconds, heif.seconds, timeRatio,
                heif.processorSeconds / jpeg.processorSeconds);
            std::fflush(stdout);
            totals.jpegBytes += jpeg.bytes;
            totals.heifBytes += heif.bytes;
            totals.jpegSeconds += jpeg.seconds;
            totals.heifSeconds += heif.seconds;
            totals.jpegProcessorSeconds += jpeg.processorSeconds;
            totals.heifProcessorSeconds += heif.processorSeconds;
            totals.lowestGain = std::min(totals.lowestGain, gain);
            totals.highestGain = std::max(totals.highestGain, gain);
            totals.highestTimeRatio = std::max(totals.highestTimeRatio, timeRatio);
            totals.highestSizeRatio = std::max(totals.highestSizeRatio, sizeRatio);
        }
        summary.append({quality, totals});
    }

    std::printf("\n%7s %9s %9s %6s %9s %13s %9s %9s %9s  load %s at the end\n", "quality",
                "JPEG MB", "HEIF MB", "size", "max size", "HEIF-JPEG dB", "time", "max time",
                "CPU time", qPrintable(loadAverage()));
    for (const auto& [quality, totals] : summary) {
        std::printf("%7d %9.2f %9.2f %6.2f %9.2f %+6.2f..%+5.2f %9.2f %9.2f %9.2f\n", quality,
                    totals.jpegBytes / 1e6, totals.heifBytes / 1e6,
                    double(totals.heifBytes) / double(totals.jpegBytes), totals.highestSizeRatio,
                    totals.lowestGain, totals.highestGain, totals.heifSeconds / totals.jpegSeconds,
                    totals.highestTimeRatio,
                    totals.heifProcessorSeconds / totals.jpegProcessorSeconds);
    }
    return 0;
}
