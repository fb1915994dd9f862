#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace sorvela::AreaReduction {

// Shrinking 32-bit pixels (BGRX, or premultiplied BGRA, which averages correctly as it
// stands) by an exact box filter: every target pixel is the average of the source
// pixels it covers, each weighted by the share of it that falls inside, at any ratio.
//
// `Rows` makes target rows [firstRow, endRow) from source rows handed over one by one,
// top to bottom, as a decoder produces them: no source image need exist in whole.
// `add` wants exactly the source rows `sourceRows()` names.
class Rows {
public:
    Rows(QSize source, QSize target, uchar* targetBits, qsizetype targetStride, int firstRow,
         int endRow);

    // The source rows [first, end) this range of target rows covers.
    std::pair<int, int> sourceRows() const;
    void add(const uchar* sourceRow);

    // Exact fixed-point weights of one axis.
    struct Span {
        int first = 0;
        int count = 0;
        int weightsAt = 0;  // index of the first weight in `Axis::weights`
    };
    struct Axis {
        std::vector<Span> spans;
        std::vector<std::uint16_t> weights;
        std::uint16_t weight(int target, int source) const;
    };
    static Axis axisOf(int source, int target);

private:
    void finishRow();

    int sourceWidth_;
    uchar* targetBits_;
    qsizetype targetStride_;
    int row_;  // the target row being summed
    int endRow_;
    int nextSourceRow_;
    Axis across_;
    Axis down_;
    // The column sums of the target row being made and of the one after it, which a
    // source row straddling the two also feeds.
    std::vector<std::uint32_t> sums_[2];
    std::vector<std::uint16_t> columns_;
};

// Whether `reduced` handles `image` at `size`: 32-bit pixels, shrunk on both axes.
bool handles(const QImage& image, QSize size);

// `image` shrunk to `size`, bands of rows on several threads when it is large. The
// colour space is kept. A null image when `handles` is false, the target cannot be
// allocated, or the current task is cancelled.
QImage reduced(const QImage& image, QSize size);

}  // namespace sorvela::AreaReduction
