#include "utilities/ColorCube.h"

#include "platform/ParallelFor.h"

namespace sorvela {

std::shared_ptr<const ColorCube> ColorCube::build(const Transform& transform) {
    constexpr int last = dimension - 1;
    std::vector<float> data(std::size_t(entryCount) * floatsPerEntry);
    // One line of 33 reds per (green, blue) pair: 1,089 independent lines.
    parallelFor(dimension * dimension, [&](int begin, int end) {
        for (int line = begin; line < end; ++line) {
            const int g = line % dimension;
            const int b = line / dimension;
            float* out = data.data() + std::size_t(index(0, g, b)) * floatsPerEntry;
            for (int r = 0; r < dimension; ++r, out += floatsPerEntry) {
                const Color c = transform({double(r) / last, double(g) / last, double(b) / last});
                out[0] = float(c[0]);
                out[1] = float(c[1]);
                out[2] = float(c[2]);
                out[3] = 1.0f;
            }
        }
    });
    return std::shared_ptr<const ColorCube>(new ColorCube(std::move(data)));
}

}  // namespace sorvela
