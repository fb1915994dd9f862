#include "platform/imagesource/JpegRestartBands.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace sorvela::JpegRestartBands {
namespace {

int bigEndian16(QByteArrayView bytes, qsizetype at) {
    return int(uchar(bytes[at])) << 8 | int(uchar(bytes[at + 1]));
}

struct Layout {
    qsizetype sofLengthAt = -1;  // the SOF segment's length field
    qsizetype scanStart = -1;    // first byte of entropy-coded data
    int width = 0;
    int height = 0;
    int mcuWidth = 8;
    int mcuHeight = 8;
    int restartInterval = 0;
};

// Reads the segments up to the first scan; false for anything but a single-scan
// baseline or extended sequential Huffman stream.
bool readLayout(QByteArrayView jpeg, Layout& layout) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        if (uchar(jpeg[at]) != 0xFF) {
            return false;
        }
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = bigEndian16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size()) {
            return false;
        }
        const qsizetype body = at + 4;
        if (marker == 0xC0 || marker == 0xC1) {
            if (length < 8)
                return false;
            layout.sofLengthAt = at + 2;
            layout.height = bigEndian16(jpeg, body + 1);
            layout.width = bigEndian16(jpeg, body + 3);
            const int components = uchar(jpeg[body + 5]);
            if (length < 8 + 3 * components)
                return false;
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components; ++c) {
                const uchar sampling = uchar(jpeg[body + 6 + 3 * c + 1]);
                maxH = std::max(maxH, sampling >> 4);
                maxV = std::max(maxV, sampling & 0x0F);
            }
            layout.mcuWidth = 8 * maxH;
            layout.mcuHeight = 8 * maxV;
            if (components == 1) {
                layout.mcuWidth = layout.mcuHeight = 8;
            }
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                    marker != 0xCC)) {
            return false;  // progressive, lossless or arithmetic coded
        } else if (marker == 0xDD && length >= 4) {
            layout.restartInterval = bigEndian16(jpeg, body);
        } else if (marker == 0xDA) {
            layout.scanStart = at + 2 + length;
            return layout.sofLengthAt > 0 && layout.height > 0 && layout.width > 0;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

std::vector<Band> split(QByteArrayView jpeg, int wantedBands) {
    Layout layout;
    if (wantedBands < 2 || !readLayout(jpeg, layout) || layout.restartInterval <= 0) {
        return {};
    }
    const qint64 mcusPerRow = (layout.width + layout.mcuWidth - 1) / layout.mcuWidth;
    const qint64 mcuRows = (layout.height + layout.mcuHeight - 1) / layout.mcuHeight;
    const qint64 interval = layout.restartInterval;
    // Bands may start only at rows where an interval starts too, and one whose number
    // is a multiple of 8, so that the markers inside a band count from RST0.
    qint64 rowStep = interval / std::gcd(interval, mcusPerRow);
    const qint64 intervalsPerStep = rowStep * mcusPerRow / interval;
    rowStep *= 8 / std::gcd(qint64(8), intervalsPerStep);
    if (rowStep * 2 > mcuRows) {
        return {};
    }

    // Where each interval's data starts and ends, found by its restart marker. Markers
    // are only where a 0xFF byte is, which memchr finds many bytes at a time.
    std::vector<qsizetype> starts{layout.scanStart};
    std::vector<qsizetype> ends;
    qsizetype at = layout.scanStart;
    while (at + 1 < jpeg.size()) {
        if (uchar(jpeg[at]) != 0xFF) {
            const void* found = std::memchr(jpeg.data() + at, 0xFF, size_t(jpeg.size() - at));
            at = found ? static_cast<const char*>(found) - jpeg.data() : jpeg.size();
            continue;
        }
        const uchar next = uchar(jpeg[at + 1]);
        if (next == 0x00 || next == 0xFF) {
            at += next == 0x00 ? 2 : 1;
            continue;
        }
        if (next >= 0xD0 && next <= 0xD7) {
            ends.push_back(at);
            starts.push_back(at + 2);
            at += 2;
            continue;
        }
        break;  // EOI or another marker ends the scan
    }
    ends.push_back(at);
    const qint64 intervals = (mcusPerRow * mcuRows + interval - 1) / interval;
    if (qint64(starts.size()) != intervals) {
        return {};  // damaged or unusual: the plain decode copes with it
    }

    const qint64 steps = mcuRows / rowStep;
    const qint64 bands = std::min<qint64>(wantedBands, steps);
    const QByteArrayView header = jpeg.first(layout.scanStart);
    std::vector<Band> result;
    for (qint64 band = 0; band < bands; ++band) {
        const qint64 firstRow = band * steps / bands * rowStep;
        const qint64 endRow = band + 1 == bands ? mcuRows : (band + 1) * steps / bands * rowStep;
        const qint64 firstInterval = firstRow * mcusPerRow / interval;
        const qint64 endInterval = band + 1 == bands ? intervals : endRow * mcusPerRow / interval;
        const int firstPixelRow = int(firstRow * layout.mcuHeight);
        const int pixelRows = band + 1 == bands ? layout.height - firstPixelRow
                                                : int((endRow - firstRow) * layout.mcuHeight);
        QByteArray bandHeader = header.toByteArray();
        const qsizetype heightAt = layout.sofLengthAt + 3;
        bandHeader[heightAt] = char(pixelRows >> 8);
        bandHeader[heightAt + 1] = char(pixelRows & 0xFF);
        const qsizetype from = starts[size_t(firstInterval)];
        const QByteArrayView scan(jpeg.data() + from, ends[size_t(endInterval - 1)] - from);
        result.push_back({std::move(bandHeader), scan, firstPixelRow});
    }
    return result;
}

}  // namespace sorvela::JpegRestartBands
