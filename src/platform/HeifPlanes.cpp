#include "platform/HeifPlanes.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ParallelFor.h"

namespace sorvela::HeifPlanes {

namespace {

// libheif's own weights, worked out as it works them out: green's weight is what red's
// and blue's leave, in single precision. Any other rounding of them moves some samples
// by one level, and the file would no longer be the one libheif writes.
constexpr float redWeight = 0.299f;
constexpr float blueWeight = 0.114f;
const float greenWeight = 1.0f - redWeight - blueWeight;
constexpr float blueDifference[3] = {-0.168736f, -0.331264f, 0.5f};
constexpr float redDifference[3] = {0.5f, -0.418688f, -0.081312f};

uint8_t clamped(float value) {
    const long rounded = static_cast<long>(value + 0.5f);
    return static_cast<uint8_t>(std::clamp(rounded, 0L, 255L));
}

struct Plane {
    uint8_t* samples = nullptr;
    int stride = 0;

    uint8_t* line(int y) const { return samples + static_cast<ptrdiff_t>(y) * stride; }
};

// The chroma of the pixel at `x` on line `top`, with its neighbours to the right and on
// line `bottom` where the picture has them (`bottom` is null on its last odd line), from
// their mean in whole levels, as libheif takes it.
void setChroma(const uchar* top, const uchar* bottom, int x, int width, int bytesPerPixel,
               uint8_t* cb, uint8_t* cr) {
    const bool right = x + 1 < width;
    const ptrdiff_t at = static_cast<ptrdiff_t>(x) * bytesPerPixel;
    float mean[3];
    for (int channel = 0; channel < 3; ++channel) {
        int sum = top[at + channel];
        int count = 1;
        if (right) {
            sum += top[at + bytesPerPixel + channel];
            ++count;
        }
        if (bottom != nullptr) {
            sum += bottom[at + channel];
            ++count;
            if (right) {
                sum += bottom[at + bytesPerPixel + channel];
                ++count;
            }
        }
        mean[channel] = static_cast<float>(sum / count);
    }
    *cb = clamped(mean[0] * blueDifference[0] + mean[1] * blueDifference[1] +
                  mean[2] * blueDifference[2] + 128);
    *cr = clamped(mean[0] * redDifference[0] + mean[1] * redDifference[1] +
                  mean[2] * redDifference[2] + 128);
}

}  // namespace

heif_image* imageOf(const QImage& pixels) {
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    const int bytesPerPixel = alpha ? 4 : 3;
    const int width = pixels.width();
    const int height = pixels.height();
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;

    heif_image* image = nullptr;
    if (heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &image).code !=
        heif_error_Ok) {
        return nullptr;
    }
    if (heif_image_add_plane(image, heif_channel_Y, width, height, 8).code != heif_error_Ok ||
        heif_image_add_plane(image, heif_channel_Cb, chromaWidth, chromaHeight, 8).code !=
            heif_error_Ok ||
        heif_image_add_plane(image, heif_channel_Cr, chromaWidth, chromaHeight, 8).code !=
            heif_error_Ok ||
        (alpha &&
         heif_image_add_plane(image, heif_channel_Alpha, width, height, 8).code != heif_error_Ok)) {
        heif_image_release(image);
        return nullptr;
    }
    // What libheif states of the samples it converts: BT.601 at full range, with neither
    // primaries nor transfer named (the ICC profile names them). The encoder writes it into
    // the stream, so that readers convert the samples back as they were made.
    heif_color_profile_nclx* description = heif_nclx_color_profile_alloc();
    description->color_primaries = heif_color_primaries_unspecified;
    description->transfer_characteristics = heif_transfer_characteristic_unspecified;
    description->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    description->full_range_flag = 1;
    const heif_error described = heif_image_set_nclx_color_profile(image, description);
    heif_nclx_color_profile_free(description);
    if (described.code != heif_error_Ok) {
        heif_image_release(image);
        return nullptr;
    }

    const auto plane = [image](heif_channel channel) {
        Plane result;
        result.samples = heif_image_get_plane(image, channel, &result.stride);
        return result;
    };
    const Plane luma = plane(heif_channel_Y);
    const Plane blue = plane(heif_channel_Cb);
    const Plane red = plane(heif_channel_Cr);
    const Plane opacity = alpha ? plane(heif_channel_Alpha) : Plane();
    // By pairs of lines, each pair with the line of chroma it shares.
    parallelFor(chromaHeight, [&](int begin, int end) {
        for (int chromaY = begin; chromaY < end; ++chromaY) {
            const int lastY = std::min(height, 2 * chromaY + 2);
            for (int y = 2 * chromaY; y < lastY; ++y) {
                const uchar* source = pixels.constScanLine(y);
                uint8_t* target = luma.line(y);
                for (int x = 0; x < width; ++x, source += bytesPerPixel) {
                    target[x] = clamped(source[0] * redWeight + source[1] * greenWeight +
                                        source[2] * blueWeight);
                }
                if (alpha) {
                    const uchar* sourceAlpha = pixels.constScanLine(y) + 3;
                    uint8_t* targetAlpha = opacity.line(y);
                    for (int x = 0; x < width; ++x) {
                        targetAlpha[x] = sourceAlpha[static_cast<ptrdiff_t>(x) * 4];
                    }
                }
            }
            const uchar* top = pixels.constScanLine(2 * chromaY);
            const uchar* bottom =
                2 * chromaY + 1 < height ? pixels.constScanLine(2 * chromaY + 1) : nullptr;
            uint8_t* cb = blue.line(chromaY);
            uint8_t* cr = red.line(chromaY);
            for (int chromaX = 0; chromaX < chromaWidth; ++chromaX) {
                setChroma(top, bottom, 2 * chromaX, width, bytesPerPixel, cb + chromaX,
                          cr + chromaX);
            }
        }
    });
    return image;
}

}  // namespace sorvela::HeifPlanes
