#include "platform/HeifQuality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/SignalToNoise.h"

namespace sorvela::HeifQuality {

namespace {

// JPEG quality and the HEVC quantiser whose PSNR matched it, in the middle of the test
// data's photos (camera JPEGs, HEIFs and RAWs), coded as the export codes them.
constexpr std::array<std::pair<int, int>, 8> calibration{{
    {50, 31},
    {60, 29},
    {70, 27},
    {80, 24},
    {90, 19},
    {95, 14},
    {98, 9},
    {100, 5},
}};

// How far the search may move from the starting quantiser: the photos lay within this.
constexpr int searchReach = 12;

// The HEIF's PSNR is aimed this far below the JPEG's: the sample's measure and the
// quantiser's whole steps (about half a decibel each) spread the photo's own measure
// around it, and the tolerance is a decibel either way.
constexpr double marginDecibels = 0.4;

// The sample: a mosaic of tiles × tiles tiles of tileSide pixels, many small ones rather
// than a few large, so that it weighs the photo's smooth and detailed parts as the whole
// photo does.
constexpr int tileSide = 64;
constexpr int tiles = 10;
// Only a tile's inside is measured: at its edges both codecs blend it with its neighbours
// in the mosaic (JPEG's smooth chroma, HEVC's prediction and deblocking), which the photo
// never does. On the JPEG's 8-pixel grid, so that its blocks stay whole.
constexpr int tileEdge = 8;

constexpr int largestQuantizer = 51;

// The search's steps: what one step of the quantiser moves the PSNR by, about, and how many
// codings of the sample it may take (it usually needs three; a smooth photo's PSNR can
// stand still over a few steps and then drop by several decibels at once).
constexpr double decibelsPerStep = 0.5;
constexpr int maximumTrials = 7;

}  // namespace

int startingQuantizer(int jpegQuality) {
    const int quality = std::clamp(jpegQuality, 1, 100);
    if (quality < calibration.front().first) {
        // Below 50, JPEG's quantisation steps grow as 50 / quality times those at 50, and
        // each doubling of a step is six steps of HEVC's quantiser.
        const double steps = 6 * std::log2(double(calibration.front().first) / quality);
        return std::min(largestQuantizer, calibration.front().second + int(std::lround(steps)));
    }
    for (size_t i = 1; i < calibration.size(); ++i) {
        const auto [upperQuality, upperQuantizer] = calibration[i];
        if (quality <= upperQuality) {
            const auto [lowerQuality, lowerQuantizer] = calibration[i - 1];
            const double share = double(quality - lowerQuality) / (upperQuality - lowerQuality);
            return int(std::lround(lowerQuantizer + share * (upperQuantizer - lowerQuantizer)));
        }
    }
    return calibration.back().second;
}

QImage sampleOf(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    const int side = tiles * tileSide;
    if (qint64(pixels.width()) * pixels.height() <= qint64(side) * side || pixels.width() < side ||
        pixels.height() < side) {
        return pixels;
    }
    QImage mosaic(side, side, QImage::Format_RGB888);
    const auto gridOffset = [](int extent, int index) {
        return (index * (extent - tileSide) / (tiles - 1)) / 16 * 16;
    };
    for (int row = 0; row < tiles; ++row) {
        const int y = gridOffset(pixels.height(), row);
        for (int column = 0; column < tiles; ++column) {
            const int x = gridOffset(pixels.width(), column);
            for (int line = 0; line < tileSide; ++line) {
                std::copy_n(
                    pixels.constScanLine(y + line) + qsizetype(x) * 3, tileSide * 3,
                    mosaic.scanLine(row * tileSide + line) + qsizetype(column) * tileSide * 3);
            }
        }
    }
    return mosaic;
}

// How closely `coded` keeps `sample`; in a mosaic, only the insides of its tiles count.
double fidelity(const QImage& sample, const QImage& coded) {
    if (sample.size() != QSize(tiles * tileSide, tiles * tileSide) ||
        coded.size() != sample.size()) {
        return peakSignalToNoise(sample, coded);
    }
    const auto insides = [](const QImage& mosaic) {
        const QImage pixels = mosaic.convertToFormat(QImage::Format_RGB888);
        constexpr int inside = tileSide - 2 * tileEdge;
        QImage packed(tiles * inside, tiles * inside, QImage::Format_RGB888);
        for (int y = 0; y < packed.height(); ++y) {
            const int from = y / inside * tileSide + tileEdge + y % inside;
            for (int column = 0; column < tiles; ++column) {
                std::copy_n(
                    pixels.constScanLine(from) + qsizetype(column * tileSide + tileEdge) * 3,
                    inside * 3, packed.scanLine(y) + qsizetype(column) * inside * 3);
            }
        }
        return packed;
    };
    return peakSignalToNoise(insides(sample), insides(coded));
}

int quantizerFor(const QImage& image, int jpegQuality, const RoundTrips& roundTrips) {
    const int start = startingQuantizer(jpegQuality);
    const QImage sample = sampleOf(image);
    const double jpeg = fidelity(sample, roundTrips.jpeg(sample));
    if (std::isnan(jpeg)) {
        return start;
    }
    if (std::isinf(jpeg)) {
        // The JPEG gave the sample back unchanged: nothing short of the finest will do.
        return 0;
    }
    const double target = jpeg - marginDecibels;
    // HEVC's PSNR falls as its quantiser rises, by about half a decibel a step: each trial
    // steps by what it missed the target by, until the coarsest quantiser that reaches it
    // sits beside the finest one that does not.
    const int lowest = std::max(0, start - searchReach);
    const int highest = std::min(largestQuantizer, start + searchReach);
    int reaching = lowest - 1;
    int missing = highest + 1;
    int quantizer = start;
    for (int trial = 0; trial < maximumTrials; ++trial) {
        const double decibels = fidelity(sample, roundTrips.heif(sample, quantizer));
        int step = int(std::lround((decibels - target) / decibelsPerStep));
        if (decibels >= target) {
            reaching = quantizer;
            step = std::max(step, 1);
        } else {
            missing = quantizer;
            step = std::min(step, -1);
        }
        if (missing - reaching <= 1) {
            break;
        }
        quantizer = std::clamp(quantizer + step, reaching + 1, missing - 1);
    }
    // Out of trials without one that reached: the finest not yet seen to miss.
    return reaching >= lowest ? reaching : std::max(lowest, missing - 1);
}

}  // namespace sorvela::HeifQuality
