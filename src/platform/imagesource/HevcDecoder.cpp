#include "platform/imagesource/HevcDecoder.h"

#include "platform/imagesource/HevcItemStream.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace sorvela::HevcDecoder {
namespace {

// Above the 100 of libheif's own HEVC decoder, so that libheif picks this one.
constexpr int priority = 150;

constexpr heif_error success{heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error failure(heif_suberror_code code) {
    return {heif_error_Decoder_plugin_error, code, "The HEVC data could not be decoded"};
}

// One image item's decode: libde265's context, and what it has been handed so far.
struct Decoder {
    de265_decoder_context* context = nullptr;
    HevcItemStream stream;
};

Decoder& decoderOf(void* decoder) {
    return *static_cast<Decoder*>(decoder);
}

const char* pluginName() {
    return "libde265 HEVC decoder, on the calling thread";
}

void initPlugin() {
    de265_init();
}

void deinitPlugin() {
    de265_free();
}

int supportsFormat(heif_compression_format format) {
    return format == heif_compression_HEVC ? priority : 0;
}

heif_error newDecoder(void** decoder) {
    // Started without worker threads, libde265 decodes on the thread that calls it.
    de265_decoder_context* context = de265_new_decoder();
    if (context == nullptr) {
        return failure(heif_suberror_Unspecified);
    }
    *decoder = new Decoder{context, {}};
    return success;
}

void freeDecoder(void* decoder) {
    de265_free_decoder(decoderOf(decoder).context);
    delete &decoderOf(decoder);
}

// libheif hands over NAL units, each after its length in four bytes.
heif_error pushData(void* decoder, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) {
            return failure(heif_suberror_End_of_data);
        }
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        at += 4;
        if (length > size - at || length > uint32_t(INT_MAX)) {
            return failure(heif_suberror_End_of_data);
        }
        if (!decoderOf(decoder).stream.admits(QByteArrayView(bytes + at, qsizetype(length)))) {
            return failure(heif_suberror_Security_limit_exceeded);
        }
        // After a start code, so that libde265 takes out the bytes that keep start codes out
        // of the unit in one pass (HevcItemStream).
        static constexpr uint8_t startCode[] = {0, 0, 1};
        de265_decoder_context* context = decoderOf(decoder).context;
        if (de265_push_data(context, startCode, sizeof startCode, 0, nullptr) != DE265_OK ||
            de265_push_data(context, bytes + at, int(length), 0, nullptr) != DE265_OK) {
            return failure(heif_suberror_Unspecified);
        }
        at += length;
    }
    return success;
}

heif_chroma chromaOf(de265_chroma chroma) {
    switch (chroma) {
        case de265_chroma_mono:
            return heif_chroma_monochrome;
        case de265_chroma_420:
            return heif_chroma_420;
        case de265_chroma_422:
            return heif_chroma_422;
        case de265_chroma_444:
            return heif_chroma_444;
    }
    return heif_chroma_undefined;
}

// The colour description the coded stream carries, which says how its YCbCr turns
// into RGB. Values libheif does not know are left unspecified.
void keepColorDescription(const de265_image* picture, heif_image* image) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx == nullptr) {
        return;
    }
    heif_nclx_color_profile_set_color_primaries(
        nclx, uint16_t(de265_get_image_colour_primaries(picture)));
    heif_nclx_color_profile_set_transfer_characteristics(
        nclx, uint16_t(de265_get_image_transfer_characteristics(picture)));
    heif_nclx_color_profile_set_matrix_coefficients(
        nclx, uint16_t(de265_get_image_matrix_coefficients(picture)));
    nclx->full_range_flag = uint8_t(de265_get_image_full_range_flag(picture) != 0);
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
}

constexpr int deepestBits = 16;

// How the samples of a plane come to 8 bits. Samples of the full range span the whole
// scale: luma v · 255 / (2^bits − 1), chroma the same about its middle (2^(bits − 1)
// comes to 128, or every grey would take a tint). Samples of the video range are 8-bit
// levels multiplied by 2^(bits − 8), and come back divided by it.
enum class Scaling { fullRangeLuma, fullRangeChroma, videoRange };

uint8_t eightBitLevel(uint32_t value, int bits, Scaling scaling) {
    const double largest = double((uint32_t(1) << bits) - 1);
    double level = 0;
    switch (scaling) {
        case Scaling::fullRangeLuma:
            level = value * 255.0 / largest;
            break;
        case Scaling::fullRangeChroma:
            level = 128.0 + (double(value) - double(uint32_t(1) << (bits - 1))) * 255.0 / largest;
            break;
        case Scaling::videoRange:
            level = value / double(uint32_t(1) << (bits - 8));
            break;
    }
    return uint8_t(std::clamp(std::lround(level), 0L, 255L));
}

// The 8-bit level of every sample value of a depth past 8 bits, by table: made once for
// each depth and scaling, when first needed.
const std::vector<uint8_t>& eightBitLevels(int bits, Scaling scaling) {
    constexpr size_t scalings = 3;
    constexpr size_t tables = size_t(deepestBits - 8) * scalings;
    static std::array<std::once_flag, tables> made;
    static std::array<std::vector<uint8_t>, tables> levels;
    const size_t index = size_t(bits - 9) * scalings + size_t(scaling);
    std::call_once(made[index], [&] {
        std::vector<uint8_t> table(size_t(1) << bits);
        for (uint32_t value = 0; value < table.size(); ++value) {
            table[value] = eightBitLevel(value, bits, scaling);
        }
        levels[index] = std::move(table);
    });
    return levels[index];
}

// Copies one plane's rows of samples of `bits` bits into 8-bit samples.
void copyPlane(const uint8_t* source, int sourceStride, int bits, Scaling scaling, uint8_t* target,
               int targetStride, int width, int height) {
    if (bits == 8) {
        for (int row = 0; row < height; ++row) {
            std::memcpy(target + ptrdiff_t(row) * targetStride,
                        source + ptrdiff_t(row) * sourceStride, size_t(width));
        }
        return;
    }
    const std::vector<uint8_t>& levels = eightBitLevels(bits, scaling);
    const uint16_t largest = uint16_t(levels.size() - 1);
    for (int row = 0; row < height; ++row) {
        // libde265 keeps samples past 8 bits as 16-bit values.
        const auto* from =
            reinterpret_cast<const uint16_t*>(source + ptrdiff_t(row) * sourceStride);
        uint8_t* to = target + ptrdiff_t(row) * targetStride;
        for (int x = 0; x < width; ++x) {
            to[x] = levels[std::min(from[x], largest)];
        }
    }
}

// A copy of the decoded picture as libheif's image, 8 bits a sample whatever the depth it
// was coded in: photos are shown and exported at 8 bits, and a deeper copy would nearly
// double what libheif holds of a photo while it builds and converts it. libheif takes
// only pictures of the depth the boxes declare, which the reader makes them declare
// (HeifItemLayout::eightBitDepths).
heif_error copyPicture(const de265_image* picture, heif_image** out) {
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool mono = chroma == de265_chroma_mono;
    heif_image* image = nullptr;
    const heif_error created = heif_image_create(
        de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chromaOf(chroma), &image);
    if (created.code != heif_error_Ok) {
        return created;
    }
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // libheif takes one depth for all planes of an image.
    const int bits = de265_get_bits_per_pixel(picture, 0);
    const bool fullRange = de265_get_image_full_range_flag(picture) != 0;
    for (int plane = 0; plane < (mono ? 1 : 3); ++plane) {
        const int width = de265_get_image_width(picture, plane);
        const int height = de265_get_image_height(picture, plane);
        int sourceStride = 0;
        const uint8_t* source = de265_get_image_plane(picture, plane, &sourceStride);
        if (width <= 0 || height <= 0 || source == nullptr || bits < 8 || bits > deepestBits ||
            de265_get_bits_per_pixel(picture, plane) != bits ||
            heif_image_add_plane(image, channels[plane], width, height, 8).code != heif_error_Ok) {
            heif_image_release(image);
            return failure(heif_suberror_Unspecified);
        }
        int targetStride = 0;
        uint8_t* target = heif_image_get_plane(image, channels[plane], &targetStride);
        const Scaling scaling = !fullRange   ? Scaling::videoRange
                                : plane == 0 ? Scaling::fullRangeLuma
                                             : Scaling::fullRangeChroma;
        copyPlane(source, sourceStride, bits, scaling, target, targetStride, width, height);
    }
    keepColorDescription(picture, image);
    *out = image;
    return success;
}

heif_error decodeImage(void* decoder, heif_image** out) {
    de265_decoder_context* context = decoderOf(decoder).context;
    *out = nullptr;
    // All the data is there: what is pending may be decoded to the end.
    de265_flush_data(context);
    int more = 1;
    while (more != 0) {
        more = 0;
        if (de265_decode(context, &more) != DE265_OK) {
            break;
        }
        // An image item holds one picture.
        if (const de265_image* picture = de265_peek_next_picture(context)) {
            const heif_error copied = copyPicture(picture, out);
            de265_release_next_picture(context);
            return copied;
        }
    }
    return failure(heif_suberror_Unspecified);
}

const heif_decoder_plugin plugin{
    1,           pluginName, initPlugin,  deinitPlugin, supportsFormat, newDecoder,
    freeDecoder, pushData,   decodeImage, nullptr,      nullptr,
};

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        heif_register_decoder_plugin(&plugin);
    });
}

}  // namespace sorvela::HevcDecoder
