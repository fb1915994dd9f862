#include "platform/imagesource/AreaReduction.h"

#include "platform/BandThreads.h"
#include "platform/CurrentTask.h"
#include "platform/PixelMemory.h"

#include <QColorSpace>

#include <algorithm>
#include <thread>

namespace sorvela::AreaReduction {
namespace {

// Weights are fixed point: the weights of one target pixel add up to exactly this, so
// a flat area keeps its value to the last bit.
constexpr int weightBits = 12;
constexpr std::uint32_t weightOne = 1u << weightBits;
// Column sums keep this many bits below the 8 of a channel (255 << 8 still fits 16
// bits), so that the sums across stay within 32 bits; the last step drops the rest
// with rounding.
constexpr int columnShift = weightBits - 8;
constexpr int acrossShift = weightBits + 8;

}  // namespace

// Target pixel t covers source coordinates [t·source/target, (t+1)·source/target).
// Counted in units of 1/target of a source pixel, every bound is a whole number, so
// the spans are exact; each weight is the difference of rounded running coverage, so
// rounding never loses or adds weight.
Rows::Axis Rows::axisOf(int source, int target) {
    Axis axis;
    axis.spans.resize(size_t(target));
    for (int t = 0; t < target; ++t) {
        const qint64 begin = qint64(t) * source;
        const qint64 end = begin + source;
        Span& span = axis.spans[size_t(t)];
        span.first = int(begin / target);
        const int last = int((end + target - 1) / target) - 1;
        span.count = last - span.first + 1;
        span.weightsAt = int(axis.weights.size());
        std::uint32_t given = 0;
        for (int s = span.first; s <= last; ++s) {
            const qint64 coveredUpTo = std::min(end, qint64(s + 1) * target) - begin;
            const auto upTo = std::uint32_t((coveredUpTo * weightOne + source / 2) / source);
            axis.weights.push_back(std::uint16_t(upTo - given));
            given = upTo;
        }
    }
    return axis;
}

std::uint16_t Rows::Axis::weight(int target, int source) const {
    const Span& span = spans[size_t(target)];
    const int index = source - span.first;
    return index >= 0 && index < span.count ? weights[size_t(span.weightsAt + index)] : 0;
}

Rows::Rows(QSize source, QSize target, uchar* targetBits, qsizetype targetStride, int firstRow,
           int endRow)
    : sourceWidth_(source.width()),
      targetBits_(targetBits),
      targetStride_(targetStride),
      row_(firstRow),
      endRow_(endRow),
      across_(axisOf(source.width(), target.width())),
      down_(axisOf(source.height(), target.height())),
      columns_(size_t(source.width()) * 4) {
    nextSourceRow_ = sourceRows().first;
    for (auto& sums : sums_) {
        sums.assign(size_t(source.width()) * 4, 0u);
    }
}

std::pair<int, int> Rows::sourceRows() const {
    if (row_ >= endRow_) {
        return {0, 0};
    }
    const Span& last = down_.spans[size_t(endRow_ - 1)];
    return {down_.spans[size_t(row_)].first, last.first + last.count};
}

void Rows::add(const uchar* sourceRow) {
    const int sourceRowIndex = nextSourceRow_++;
    const size_t channels = size_t(sourceWidth_) * 4;
    // With target rows no taller than source rows, one source row feeds at most two.
    for (int step = 0; step < 2 && row_ + step < endRow_; ++step) {
        const std::uint16_t w = down_.weight(row_ + step, sourceRowIndex);
        if (w == 0) {
            continue;
        }
        std::uint32_t* sum = sums_[(row_ + step) & 1].data();
        // A 16-bit by 16-bit product widened once: the form vector units multiply fastest.
        for (size_t c = 0; c < channels; ++c) {
            sum[c] += std::uint32_t(w) * std::uint16_t(sourceRow[c]);
        }
    }
    while (row_ < endRow_) {
        const Span& span = down_.spans[size_t(row_)];
        if (span.first + span.count - 1 > sourceRowIndex) {
            break;
        }
        finishRow();
    }
}

// Sums the finished row's columns across into target pixels.
void Rows::finishRow() {
    std::vector<std::uint32_t>& sums = sums_[row_ & 1];
    constexpr std::uint32_t columnHalf = 1u << (columnShift - 1);
    for (size_t c = 0; c < sums.size(); ++c) {
        columns_[c] = std::uint16_t((sums[c] + columnHalf) >> columnShift);
    }
    std::fill(sums.begin(), sums.end(), 0u);

    uchar* out = targetBits_ + qsizetype(row_) * targetStride_;
    constexpr std::uint32_t half = 1u << (acrossShift - 1);
    for (const Span& pixels : across_.spans) {
        const std::uint16_t* column = columns_.data() + size_t(pixels.first) * 4;
        const std::uint16_t* w = across_.weights.data() + pixels.weightsAt;
        std::uint32_t b = half, g = half, r = half, a = half;
        for (int i = 0; i < pixels.count; ++i, column += 4) {
            b += w[i] * column[0];
            g += w[i] * column[1];
            r += w[i] * column[2];
            a += w[i] * column[3];
        }
        out[0] = uchar(b >> acrossShift);
        out[1] = uchar(g >> acrossShift);
        out[2] = uchar(r >> acrossShift);
        out[3] = uchar(a >> acrossShift);
        out += 4;
    }
    ++row_;
}

bool handles(const QImage& image, QSize size) {
    const bool fourBytes = image.format() == QImage::Format_RGB32 ||
                           image.format() == QImage::Format_ARGB32_Premultiplied;
    return fourBytes && !size.isEmpty() && size.width() <= image.width() &&
           size.height() <= image.height();
}

QImage reduced(const QImage& image, QSize size) {
    if (!handles(image, size)) {
        return {};
    }
    QImage target = PixelMemory::image(size.width(), size.height(), image.format());
    if (target.isNull()) {
        return {};
    }
    target.setColorSpace(image.colorSpace());
    // Taken once here: QImage::bits() may detach, which is not for several threads.
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();

    // A band of target rows per thread, none smaller than is worth a thread's start.
    constexpr qint64 sourcePixelsPerThread = 400'000;
    const qint64 work = qint64(image.width()) * image.height();
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = int(std::clamp<qint64>(work / sourcePixelsPerThread, 1,
                                               std::min({hardware, 8, size.height()})));
    std::vector<char> finished(size_t(threads), 0);
    const std::stop_token stop = CurrentTask::token();
    const auto run = [&](int band) {
        Rows rows(image.size(), size, bits, stride, int(qint64(size.height()) * band / threads),
                  int(qint64(size.height()) * (band + 1) / threads));
        const auto [first, end] = rows.sourceRows();
        for (int y = first; y < end; ++y) {
            if ((y - first) % 64 == 0 && stop.stop_requested()) {
                return;
            }
            rows.add(image.constScanLine(y));
        }
        finished[size_t(band)] = 1;
    };
    BandThreads::run(threads, run);
    if (!std::all_of(finished.begin(), finished.end(), [](char done) { return done; })) {
        return {};
    }
    return target;
}

}  // namespace sorvela::AreaReduction
