#include "platform/imagesource/HeifImageSource.h"

#include "platform/CurrentTask.h"
#include "platform/imagesource/ExifBlock.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/JpegDecoding.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <vector>

namespace sorvela {
namespace {

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// The colour space the file declares: an embedded ICC profile, else the primaries of
// its colour information box (Display P3 from phones), else sRGB.
QColorSpace colorSpaceOf(const heif_image_handle* handle) {
    const size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            if (space.isValid()) {
                return space;
            }
        }
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        const auto primaries = nclx->color_primaries;
        heif_nclx_color_profile_free(nclx);
        if (primaries == heif_color_primaries_SMPTE_EG_432_1) {
            return QColorSpace(QColorSpace::DisplayP3);
        }
    }
    return QColorSpace(QColorSpace::SRgb);
}

// Decodes `handle` upright into RGB32 (or premultiplied ARGB32 when it has alpha).
std::optional<QImage> decodeHandle(const heif_image_handle* handle,
                                   std::optional<int> maxPixelSize) {
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0 || qint64(width) * height > ImageSource::maximumPixelCount ||
        CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle);
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGBA, nullptr);
    Image image(decoded);
    if (error.code != heif_error_Ok || !image) {
        return std::nullopt;
    }
    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0) {
        return std::nullopt;
    }
    // Wraps libheif's pixels without a copy; the conversion below makes our own.
    const QImage wrapped(plane, decodedWidth, decodedHeight, stride,
                         hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    QImage result = wrapped.convertToFormat(hasAlpha ? QImage::Format_ARGB32_Premultiplied
                                                     : QImage::Format_RGB32);
    if (result.isNull()) {
        return std::nullopt;
    }
    result = ImageGeometry::downscaled(result, ImageGeometry::fitted(result.size(), maxPixelSize));
    result.setColorSpace(colorSpaceOf(handle));
    return result;
}

}  // namespace

struct HeifImageSource::Handles {
    Context context;
    Handle primary;
};

bool HeifImageSource::recognises(const FileBytes& bytes) {
    const heif_filetype_result type =
        heif_check_filetype(bytes.data(), int(std::min<qsizetype>(bytes.size(), 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

std::unique_ptr<ImageSource> HeifImageSource::open(std::shared_ptr<const FileBytes> bytes) {
    auto handles = std::make_unique<Handles>();
    handles->context.reset(heif_context_alloc());
    if (!handles->context) {
        return nullptr;
    }
    // The bytes outlive the context: the source holds both.
    if (heif_context_read_from_memory_without_copy(handles->context.get(), bytes->data(),
                                                   size_t(bytes->size()), nullptr)
            .code != heif_error_Ok) {
        return nullptr;
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(handles->context.get(), &primary).code !=
        heif_error_Ok) {
        return nullptr;
    }
    handles->primary.reset(primary);
    return std::unique_ptr<ImageSource>(new HeifImageSource(std::move(bytes), std::move(handles)));
}

HeifImageSource::HeifImageSource(std::shared_ptr<const FileBytes> bytes,
                                 std::unique_ptr<Handles> handles)
    : bytes_(std::move(bytes)), handles_(std::move(handles)) {}

HeifImageSource::~HeifImageSource() {
    // Handles go before the context they belong to.
    handles_->primary.reset();
}

ImageSourceProperties HeifImageSource::properties() const {
    // The size as shown, after the container's turn: there is nothing left to turn.
    ImageSourceProperties properties;
    const int width = heif_image_handle_get_width(handles_->primary.get());
    const int height = heif_image_handle_get_height(handles_->primary.get());
    if (width > 0 && height > 0) {
        properties.pixelWidth = width;
        properties.pixelHeight = height;
    }
    return properties;
}

std::optional<QImage> HeifImageSource::storedThumbnail(std::optional<int> maxPixelSize) const {
    const heif_image_handle* primary = handles_->primary.get();
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) {
        return exifThumbnail(maxPixelSize);
    }
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    heif_image_handle* thumbnail = nullptr;
    if (heif_image_handle_get_thumbnail(primary, ids.front(), &thumbnail).code != heif_error_Ok) {
        return exifThumbnail(maxPixelSize);
    }
    Handle owned(thumbnail);
    return decodeHandle(owned.get(), maxPixelSize);
}

std::optional<QImage> HeifImageSource::exifThumbnail(std::optional<int> maxPixelSize) const {
    const heif_image_handle* primary = handles_->primary.get();
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &id, 1) < 1) {
        return std::nullopt;
    }
    const size_t size = heif_image_handle_get_metadata_size(primary, id);
    if (size < 4 || size > 64 * 1024 * 1024) {
        return std::nullopt;
    }
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(primary, id, block.data()).code != heif_error_Ok) {
        return std::nullopt;
    }
    // The Exif item starts with the offset of the TIFF header from its fifth byte.
    const quint32 offset = quint32(uchar(block[0])) << 24 | quint32(uchar(block[1])) << 16 |
                           quint32(uchar(block[2])) << 8 | quint32(uchar(block[3]));
    if (offset > quint32(block.size() - 4)) {
        return std::nullopt;
    }
    const ExifBlock exif = ExifBlock::parse(QByteArrayView(block).sliced(4 + offset));
    if (exif.thumbnailJpeg.isEmpty()) {
        return std::nullopt;
    }
    auto image = JpegDecoding::decode(exif.thumbnailJpeg, maxPixelSize);
    if (!image) {
        return std::nullopt;
    }
    // This JPEG is stored as the sensor saw it; the EXIF orientation turns it.
    return ImageGeometry::upright(*image, exif.orientation);
}

std::optional<QImage> HeifImageSource::thumbnail(ThumbnailSource from,
                                                 std::optional<int> maxPixelSize) {
    if (from != ThumbnailSource::decodedImage) {
        if (auto stored = storedThumbnail(maxPixelSize)) {
            return stored;
        }
        if (from == ThumbnailSource::storedOnly) {
            return std::nullopt;
        }
    }
    return decodeHandle(handles_->primary.get(), maxPixelSize);
}

}  // namespace sorvela
