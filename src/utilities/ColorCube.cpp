#include "utilities/ColorCube.h"

#include "platform/ParallelFor.h"

#include <utility>

namespace sorvela {

namespace {

constexpr int last = ColorCube::dimension - 1;

// The grid indices between which a fine index lies on the coarse grid of even indices:
// itself twice when it is even, its two even neighbours when it is odd.
std::pair<int, int> coarseNeighbours(int i) {
    return i % 2 == 0 ? std::pair{i, i} : std::pair{i - 1, i + 1};
}

// Fills every entry with an odd index by trilinear interpolation of the even entries
// around it. Odd indices lie halfway between two even ones, so each is the mean of the
// two, four or eight even entries of its cell.
void fillBetweenCoarseLines(std::vector<float>& data) {
    const auto at = [&](int r, int g, int b) {
        return data.data() + std::size_t(ColorCube::index(r, g, b)) * ColorCube::floatsPerEntry;
    };
    for (int b = 0; b < ColorCube::dimension; ++b) {
        const auto [b0, b1] = coarseNeighbours(b);
        for (int g = 0; g < ColorCube::dimension; ++g) {
            const auto [g0, g1] = coarseNeighbours(g);
            for (int r = 0; r < ColorCube::dimension; ++r) {
                if (r % 2 == 0 && g % 2 == 0 && b % 2 == 0) {
                    continue;
                }
                const auto [r0, r1] = coarseNeighbours(r);
                float* out = at(r, g, b);
                for (int channel = 0; channel < 3; ++channel) {
                    float sum = 0;
                    for (int corner = 0; corner < 8; ++corner) {
                        sum += at(corner & 1 ? r1 : r0, corner & 2 ? g1 : g0,
                                  corner & 4 ? b1 : b0)[channel];
                    }
                    out[channel] = sum / 8;
                }
                out[3] = 1.0f;
            }
        }
    }
}

}  // namespace

std::shared_ptr<const ColorCube> ColorCube::build(const Transform& transform,
                                                  Resolution resolution) {
    std::vector<float> data(std::size_t(entryCount) * floatsPerEntry);
    // One line of reds per (green, blue) pair: 1,089 independent lines, or 289 coarse ones.
    const int step = resolution == Resolution::coarse ? 2 : 1;
    const int lineLength = (dimension - 1) / step + 1;
    parallelFor(lineLength * lineLength, [&](int begin, int end) {
        for (int line = begin; line < end; ++line) {
            const int g = line % lineLength * step;
            const int b = line / lineLength * step;
            for (int r = 0; r < dimension; r += step) {
                float* out = data.data() + std::size_t(index(r, g, b)) * floatsPerEntry;
                const Color c = transform({double(r) / last, double(g) / last, double(b) / last});
                out[0] = float(c[0]);
                out[1] = float(c[1]);
                out[2] = float(c[2]);
                out[3] = 1.0f;
            }
        }
    });
    if (resolution == Resolution::coarse) {
        fillBetweenCoarseLines(data);
    }
    return std::shared_ptr<const ColorCube>(new ColorCube(std::move(data)));
}

}  // namespace sorvela
