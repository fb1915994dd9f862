/*
 * Computes PSNR over RGB888 copies of both images, summing squared sample differences row by row
 * into a double.
 */
#include "platform/SignalToNoise.h"

#include <cmath>
#include <limits>

namespace sorvela {

double peakSignalToNoise(const QImage& original, const QImage& coded) {
    if (original.size() != coded.size() || original.isNull()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The conversion drops alpha and gives both images three bytes per pixel, so scan lines
    // compare byte for byte; padding past rowSamples is never read.
    const QImage a = original.convertToFormat(QImage::Format_RGB888);
    const QImage b = coded.convertToFormat(QImage::Format_RGB888);
    const qsizetype rowSamples = qsizetype(a.width()) * 3;
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        // One row's sum stays in 64-bit integers: each sample adds at most 255².
        qint64 row = 0;
        for (qsizetype i = 0; i < rowSamples; ++i) {
            const int difference = int(p[i]) - int(q[i]);
            row += difference * difference;
        }
        squares += double(row);
    }
    if (squares == 0) {
        return std::numeric_limits<double>::infinity();
    }
    // For example, a mean square of 6.5 gives 10·log10(65025 / 6.5) ≈ 40 dB.
    const double meanSquare = squares / (double(rowSamples) * a.height());
    return 10 * std::log10(255.0 * 255.0 / meanSquare);
}

}  // namespace sorvela
