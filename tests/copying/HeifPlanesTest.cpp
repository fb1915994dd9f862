#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/HeifPlanes.h"
#include "platform/ImageEncoder.h"

namespace sorvela {
namespace {

// Noise over a gradient, so that every sample lands somewhere different between two
// levels and any other rounding than libheif's shows.
QImage noisy(QImage::Format format, int width, int height) {
    QImage image(width, height, format);
    QRandomGenerator random(111);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto level = [&](int base) {
                return std::clamp(base + int(random.bounded(61)) - 30, 0, 255);
            };
            image.setPixelColor(x, y,
                                QColor(level(255 * x / width), level(255 * y / height), level(128),
                                       format == QImage::Format_RGBA8888 ? level(200) : 255));
        }
    }
    return image;
}

heif_error appendTo(heif_context*, const void* data, size_t size, void* bytes) {
    auto* file = static_cast<std::vector<uint8_t>*>(bytes);
    file->insert(file->end(), static_cast<const uint8_t*>(data),
                 static_cast<const uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// `image` coded as a HEIF file in memory, with its ICC profile when given.
std::vector<uint8_t> coded(heif_image* image, const QByteArray& icc) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    std::vector<uint8_t> file;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
        heif_error_Ok) {
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        heif_encoder_set_parameter_string(encoder, "chroma", "420");
        heif_encoder_set_parameter_string(encoder, "x265:qp", "12");
        if (!icc.isEmpty()) {
            heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
        }
        heif_writer writer{1, appendTo};
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code ==
            heif_error_Ok) {
            heif_context_write(context, &writer, &file);
        }
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return file;
}

// The RGB image as libheif takes it when asked to convert it itself.
heif_image* interleaved(const QImage& pixels) {
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    heif_image* image = nullptr;
    heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, pixels.width(), pixels.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(plane + ptrdiff_t(y) * stride, pixels.constScanLine(y),
                    size_t(pixels.width()) * (alpha ? 4 : 3));
    }
    return image;
}

// An export's colour must not change with who converts it: the planes made on our threads
// code into the very file libheif makes of the RGB image, samples, colour description in
// the stream and all, at odd sizes (the last column and line of chroma) and with alpha.
TEST(HeifPlanes, CodeIntoTheFileLibheifMakesOfTheRgbImage) {
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder is installed";
    }
    const QByteArray displayP3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    struct Case {
        QImage::Format format;
        int width;
        int height;
        QByteArray icc;
    };
    const Case cases[] = {
        {QImage::Format_RGB888, 64, 48, {}},
        {QImage::Format_RGB888, 101, 77, displayP3},
        {QImage::Format_RGB888, 1, 1, {}},
        {QImage::Format_RGB888, 2, 3, {}},
        {QImage::Format_RGBA8888, 37, 29, displayP3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        const QImage pixels = noisy(c.format, c.width, c.height);
        heif_image* byLibheif = interleaved(pixels);
        heif_image* byUs = HeifPlanes::imageOf(pixels);
        ASSERT_NE(byUs, nullptr);
        const std::vector<uint8_t> expected = coded(byLibheif, c.icc);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(coded(byUs, c.icc) == expected);
        heif_image_release(byLibheif);
        heif_image_release(byUs);
    }
}

}  // namespace
}  // namespace sorvela
