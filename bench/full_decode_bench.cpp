// One full-resolution decode of one photo, as the loupe asks for it: decoded at its full
// stored size, then redrawn for display. Reported on one line: the time of each step,
// the image that came out (or "none") and the process's peak memory. A decode leaves its
// peak behind, so each measured read needs a fresh process; bench/measure-full-decode
// starts one per read and gathers the figures. The photo is read in a reader process
// started ahead, as the app reads it, or with --in-process in this process, to compare.
//     full_decode_bench [--in-process] <photo>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/reading/CardReads.h"
#include "services/DecodeSteps.h"

namespace {

double peakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // scripts/bench runs every bench program with no photo, or with a benchmark filter
    // meant for the others: they get the usage and a clean exit.
    QStringList photos;
    for (const QString& argument : app.arguments().mid(1)) {
        if (!argument.startsWith(QStringLiteral("--"))) {
            photos.append(argument);
        }
    }
    if (photos.size() != 1) {
        std::printf(
            "usage: full_decode_bench [--in-process] <photo>  (bench/measure-full-decode runs it)\n");
        return photos.isEmpty() ? 0 : 2;
    }
    const QString path = photos.first();
    sorvela::DecodeSteps decode;
    if (app.arguments().contains(QStringLiteral("--in-process"))) {
        decode.decodeOriginal = [](const QString& photo, std::optional<int> maxPixelSize) {
            return sorvela::ImageDecoder::decodeOriginal(photo, maxPixelSize);
        };
    } else {
        // The app starts its readers at launch; a read of nothing waits until one is up.
        sorvela::CardReads::startReaders();
        sorvela::CardReads::properties(QString(), false);
    }
    const double startupMB = peakMemoryMB();

    const auto start = std::chrono::steady_clock::now();
    const std::optional<QImage> decoded = decode.decodeOriginal(path, std::nullopt);
    const double decodeMs = millisecondsSince(start);
    const auto displayStart = std::chrono::steady_clock::now();
    const QImage shown = decoded ? decode.prepareForDisplay(*decoded) : QImage();
    const double displayMs = millisecondsSince(displayStart);
    const double totalMs = millisecondsSince(start);

    const QString image = shown.isNull()
                              ? QStringLiteral("none")
                              : QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height());
    std::printf(
        "decode_ms=%.1f display_ms=%.1f total_ms=%.1f image=%s startup_rss_mb=%.1f "
        "peak_rss_mb=%.1f\n",
        decodeMs, displayMs, totalMs, qPrintable(image), startupMB, peakMemoryMB());
    return 0;
}
