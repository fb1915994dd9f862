/*
 * Gathers a RAW file's size, orientation and embedded previews, then turns one of them, or the raw
 * data itself, into a thumbnail. `open` tries its readers in turn: exiv2 first, and only when
 * exiv2 yields nothing, the CR3 boxes, the X3F directory and finally LibRaw. It keeps the source
 * only if one of them succeeded. Each entry in `previews_` carries an index: into
 * `exiv2_->previews` when `exiv2_` is set, else into `storedJpegs_`. `thumbnail` then tries an
 * embedded preview, LibRaw's thumbnail and a full LibRaw decode, in that order.
 */
#include "platform/imagesource/RawImageSource.h"

#include "platform/CurrentTask.h"
#include "platform/Exiv2StillImage.h"
#include "platform/ImageProperties.h"
#include "platform/RawImageSize.h"
#include "platform/X3fDirectory.h"
#include "platform/imagesource/Cr3Container.h"
#include "platform/imagesource/ExifBlock.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/JpegDecoding.h"
#include "platform/imagesource/LibRawFile.h"
#include "platform/imagesource/TiffReader.h"

#include <QColorSpace>

#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#include <algorithm>

namespace sorvela {
namespace {

// exiv2 formats a CRW file's capture time with localtime(), whose buffer the whole
// process shares, and the metadata reader serialises its own CRW reads for that. CRW
// previews come from LibRaw instead, so decoding never races those reads.
bool exiv2MayRead(const QString& path) {
    return !path.endsWith(QLatin1String(".crw"), Qt::CaseInsensitive);
}

// LibRaw's `flip` code as an EXIF orientation.
std::optional<int> orientationOfFlip(int flip) {
    // Codes outside 0–7 give none, so the caller leaves the orientation unknown; flip 0, no turn,
    // maps to 1.
    switch (flip) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 3;
        case 4:
            return 5;
        case 5:
            return 8;
        case 6:
            return 6;
        case 7:
            return 7;
        default:
            return std::nullopt;
    }
}

// Lets a cancelled task stop LibRaw between its processing stages.
int stopWhenCancelled(void*, LibRaw_progress, int, int) {
    // A nonzero return asks LibRaw to stop the current call.
    return CurrentTask::isCancelled() ? 1 : 0;
}

// exiv2 hands out the JPEG previews of TIFF-based RAW files (DNG) wrapped in a small
// TIFF; the JPEG stream inside is what we decode, so that it gets the scaled IDCT.
QByteArrayView jpegInsideTiff(QByteArrayView tiff) {
    const TiffReader reader(tiff);
    if (!reader.valid()) {
        return {};
    }
    std::optional<uint32_t> compression, offset, length;
    // Only the first IFD is read, at the offset stored in bytes 4–7. Strip and
    // JPEGInterchangeFormat tags fill the same slot, so whichever entry comes later wins.
    reader.forEachEntry(reader.u32(4), [&](uint16_t tag, qsizetype entry) {
        if (tag == 0x0103)
            compression = reader.integerValue(entry);
        if (tag == 0x0111 || tag == 0x0201)
            offset = reader.integerValue(entry);
        if (tag == 0x0117 || tag == 0x0202)
            length = reader.integerValue(entry);
    });
    // Accepts only compression 7 (JPEG) and 6 (old-style JPEG); any other value makes the caller
    // fall back to Qt's own decoding of the TIFF.
    if (compression.value_or(0) != 7 && compression.value_or(0) != 6) {
        return {};
    }
    if (!offset || !length || !reader.has(*offset, *length)) {
        return {};
    }
    const QByteArrayView jpeg = tiff.sliced(*offset, *length);
    // The slice must begin with the JPEG start-of-image marker, or it is rejected.
    return jpeg.startsWith("\xFF\xD8") ? jpeg : QByteArrayView();
}

// Takes only 8-bit bitmaps with 3 or 1 channels, whose rows are packed with no padding.
// `convertToFormat` copies the pixels, so the result outlives `processed`, which `decodeRaw` frees
// right after.
QImage imageOfProcessed(const libraw_processed_image_t& processed) {
    if (processed.type != LIBRAW_IMAGE_BITMAP || processed.bits != 8 ||
        (processed.colors != 3 && processed.colors != 1)) {
        return {};
    }
    const QImage wrapped(processed.data, processed.width, processed.height,
                         qsizetype(processed.width) * processed.colors,
                         processed.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    return wrapped.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Keeps the opened exiv2 image and its preview list together, so `embeddedPreview` can fetch a
// preview later by its position in `previews`.
struct RawImageSource::Exiv2File {
    Exiv2::Image::AutoPtr image;
    Exiv2::PreviewPropertiesList previews;
};

// Sorts by long side, ascending and stably, so equal sizes keep the file's order. Then it returns
// the smallest preview reaching 90% of the wanted size, else the largest. Example: long sides 160,
// 1616 and 6000 with a maximum of 1000 give a threshold of 900, so 1616 is chosen; with no
// maximum, 6000 is chosen.
std::optional<RawImageSource::Preview> RawImageSource::choosePreview(
    const std::vector<Preview>& previews, std::optional<int> maxPixelSize) {
    if (previews.empty()) {
        return std::nullopt;
    }
    std::vector<Preview> bySize = previews;
    std::stable_sort(bySize.begin(), bySize.end(), [](const Preview& a, const Preview& b) {
        return a.longSide() < b.longSide();
    });
    if (maxPixelSize) {
        const double wanted = 0.9 * *maxPixelSize;
        for (const Preview& preview : bySize) {
            if (preview.longSide() >= wanted) {
                return preview;
            }
        }
    }
    return bySize.back();
}

void RawImageSource::readWithExiv2() {
    try {
        // Everything is built in a local object and stored in `exiv2_` only at the end. A throw
        // therefore leaves `exiv2_` empty, and `open` moves on to the other readers.
        auto file = std::make_shared<Exiv2File>();
        file->image = openExiv2StillImage(path_);
        if (file->image.get() == nullptr) {
            return;
        }
        file->image->readMetadata();
        if (const std::optional<QSize> size = RawImageSize::of(*file->image)) {
            properties_.pixelWidth = size->width();
            properties_.pixelHeight = size->height();
        }
        const Exiv2::ExifData& exif = file->image->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0) {
            const long value = orientation->toLong();
            if (value >= 1 && value <= 8) {
                properties_.orientation = int(value);
            }
        }
        file->previews = Exiv2::PreviewManager(*file->image).getPreviewProperties();
        // A throw from here reaches the catch below, which discards the size, orientation and
        // previews already gathered.
        throwIfMappedReadFailed(*file->image);
        for (size_t i = 0; i < file->previews.size(); ++i) {
            const auto& preview = file->previews[i];
            // Previews with no size are skipped, but `i` still counts them, so the stored indices
            // may have gaps and still match `file->previews`.
            if (preview.width_ > 0 && preview.height_ > 0) {
                previews_.push_back({int(preview.width_), int(preview.height_), int(i)});
            }
        }
        exiv2_ = std::move(file);
    } catch (...) {
        // Not every RAW file is one exiv2 reads; the fallbacks may still know it.
        properties_ = {};
        previews_.clear();
    }
}

bool RawImageSource::readCr3Boxes() {
    const auto cr3 = Cr3Container::read(path_);
    if (!cr3) {
        return false;
    }
    // The orientation is set even when the Exif block has none, replacing whatever was there
    // before.
    const ExifBlock exif = ExifBlock::parse(QByteArrayView(cr3->exifTiff));
    properties_.orientation = exif.orientation;
    if (exif.width && exif.height) {
        properties_.pixelWidth = exif.width;
        properties_.pixelHeight = exif.height;
    }
    for (const QByteArray& jpeg : cr3->jpegs) {
        if (const auto header = JpegDecoding::readHeader(QByteArrayView(jpeg))) {
            // The index is taken before the append, so it names this JPEG's position in
            // `storedJpegs_`. JPEGs whose header cannot be read are neither listed nor stored.
            previews_.push_back({header->width, header->height, int(storedJpegs_.size())});
            storedJpegs_.append(jpeg);
        }
    }
    return true;
}

bool RawImageSource::readX3fDirectory() {
    const auto x3f = X3fDirectory::read(path_, true);
    if (!x3f) {
        return false;
    }
    if (x3f->width > 0 && x3f->height > 0) {
        properties_.pixelWidth = x3f->width;
        properties_.pixelHeight = x3f->height;
    }
    properties_.orientation = x3f->orientation;
    if (const auto header = JpegDecoding::readHeader(QByteArrayView(x3f->previewJpeg))) {
        previews_.push_back({header->width, header->height, int(storedJpegs_.size())});
        storedJpegs_.append(x3f->previewJpeg);
    }
    return true;
}

bool RawImageSource::readWithLibRaw() {
    auto raw = std::make_unique<LibRawFile>();
    if (!raw->open(path_)) {
        return false;
    }
    const QSize size(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
    // An implausible size leaves the earlier values in place.
    if (RawImageSize::isPlausible(size)) {
        properties_.pixelWidth = size.width();
        properties_.pixelHeight = size.height();
    }
    // An orientation found by exiv2 takes precedence over LibRaw's flip code.
    if (!properties_.orientation) {
        properties_.orientation = orientationOfFlip(raw->imgdata.sizes.flip);
    }
    return true;
}

std::unique_ptr<ImageSource> RawImageSource::open(const QString& path) {
    // exiv2 and LibRaw each parse a CR3 themselves; LibRaw never returns from some boxes
    // that do not nest.
    if (Cr3Container::layoutOf(path) == Cr3Container::Layout::damaged) {
        return nullptr;
    }
    std::unique_ptr<RawImageSource> source(new RawImageSource(path));
    // Sets exiv2 up once for the process: BMFF (CR3) reading, quiet logs, and the lock
    // its XMP toolkit needs when several threads use it.
    ImageProperties::initialize();
    if (exiv2MayRead(path)) {
        source->readWithExiv2();
    }
    // Only the size is wanted here; the return value is ignored, because exiv2 has already made
    // the source usable.
    if (source->exiv2_ && !source->properties_.pixelWidth) {
        // The metadata's size is a placeholder (Leaf IIQ); the maker's own record,
        // which LibRaw reads, has the real one. Without it the size stays unknown
        // rather than aiming a decode at one pixel.
        source->readWithLibRaw();
    }
    // Short-circuits: each fallback runs only when every reader before it failed.
    if (source->exiv2_ || source->readCr3Boxes() || source->readX3fDirectory() ||
        source->readWithLibRaw()) {
        return source;
    }
    return nullptr;
}

RawImageSource::RawImageSource(QString path) : path_(std::move(path)) {}

ImageSourceProperties RawImageSource::properties() const {
    return properties_;
}

std::optional<QImage> RawImageSource::embeddedPreview(std::optional<int> maxPixelSize) const {
    const auto chosen = choosePreview(previews_, maxPixelSize);
    if (!chosen) {
        return std::nullopt;
    }
    // `value` yields an empty array for an index out of range, rather than reading past the list.
    if (!exiv2_) {
        auto image =
            JpegDecoding::decode(QByteArrayView(storedJpegs_.value(chosen->index)), maxPixelSize);
        if (!image) {
            return std::nullopt;
        }
        return ImageGeometry::upright(*image, properties_.orientation);
    }
    try {
        const Exiv2::PreviewManager manager(*exiv2_->image);
        const Exiv2::PreviewImage preview =
            manager.getPreviewImage(exiv2_->previews[size_t(chosen->index)]);
        throwIfMappedReadFailed(*exiv2_->image);
        const QByteArrayView bytes(reinterpret_cast<const char*>(preview.pData()),
                                   qsizetype(preview.size()));
        std::optional<QImage> image;
        // The wrapped JPEG is looked for only in TIFF previews. A preview that is neither JPEG nor
        // wrapped JPEG goes to Qt, is converted to RGB32 and is downscaled.
        const QByteArrayView wrappedJpeg =
            preview.mimeType() == "image/tiff" ? jpegInsideTiff(bytes) : QByteArrayView();
        if (preview.mimeType() == "image/jpeg") {
            image = JpegDecoding::decode(bytes, maxPixelSize);
        } else if (!wrappedJpeg.isEmpty()) {
            image = JpegDecoding::decode(wrappedJpeg, maxPixelSize);
        } else {
            QImage other = QImage::fromData(bytes);
            if (!other.isNull()) {
                image =
                    ImageGeometry::downscaled(other.convertToFormat(QImage::Format_RGB32),
                                              ImageGeometry::fitted(other.size(), maxPixelSize));
            }
        }
        if (!image) {
            return std::nullopt;
        }
        // Cameras store previews as the sensor saw the scene, like the raw data.
        return ImageGeometry::upright(*image, properties_.orientation);
    } catch (...) {
        return std::nullopt;
    }
}

// Uses a LibRawFile of its own. `readFailed` is checked after `unpack_thumb`, because LibRaw can
// report success over a cut or damaged file.
std::optional<QImage> RawImageSource::libRawThumbnail(std::optional<int> maxPixelSize) const {
    auto raw = std::make_unique<LibRawFile>();
    if (!raw->open(path_) || raw->unpack_thumb() != LIBRAW_SUCCESS || raw->readFailed()) {
        return std::nullopt;
    }
    const auto orientation = properties_.orientation ? properties_.orientation
                                                     : orientationOfFlip(raw->imgdata.sizes.flip);
    const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
    std::optional<QImage> image;
    // A bitmap is used only when it has 3 channels and its buffer covers every pixel; for example,
    // 160×120 needs at least 57600 bytes.
    if (thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG && thumbnail.thumb && thumbnail.tlength > 0) {
        image =
            JpegDecoding::decode(QByteArrayView(thumbnail.thumb, thumbnail.tlength), maxPixelSize);
    } else if (thumbnail.tformat == LIBRAW_THUMBNAIL_BITMAP && thumbnail.thumb &&
               thumbnail.tcolors == 3 &&
               qint64(thumbnail.twidth) * thumbnail.theight * 3 <= qint64(thumbnail.tlength)) {
        const QImage wrapped(reinterpret_cast<const uchar*>(thumbnail.thumb), thumbnail.twidth,
                             thumbnail.theight, qsizetype(thumbnail.twidth) * 3,
                             QImage::Format_RGB888);
        const QImage converted = wrapped.convertToFormat(QImage::Format_RGB32);
        image = ImageGeometry::downscaled(converted,
                                          ImageGeometry::fitted(converted.size(), maxPixelSize));
    }
    if (!image || image->isNull()) {
        return std::nullopt;
    }
    return ImageGeometry::upright(*image, orientation);
}

// Refuses before unpacking when the frame is empty, exceeds `maximumPixelCount`, or cannot fit in
// the file. This keeps LibRaw from allocating a huge declared image.
std::optional<QImage> RawImageSource::decodeRaw(std::optional<int> maxPixelSize) const {
    if (CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    // One LibRaw object per decode: it is large and not meant to be shared.
    auto raw = std::make_unique<LibRawFile>();
    raw->set_progress_handler(stopWhenCancelled, nullptr);
    if (!raw->open(path_)) {
        return std::nullopt;
    }
    libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0 ||
        qint64(sizes.width) * sizes.height > maximumPixelCount || !raw->holdsDeclaredRawData()) {
        return std::nullopt;
    }
    const auto orientation =
        properties_.orientation ? properties_.orientation : orientationOfFlip(sizes.flip);
    // We turn the result ourselves, the same way as the previews.
    sizes.flip = 0;
    libraw_output_params_t& params = raw->imgdata.params;
    params.user_flip = 0;
    raw->useCameraWhiteBalance();
    params.output_color = 1;  // sRGB
    params.output_bps = 8;
    const QSize full(sizes.width, sizes.height);
    const QSize target = ImageGeometry::fitted(full, maxPixelSize);
    // Half-size skips demosaicing by merging each 2×2 block: four times less work
    // whenever the wanted size fits in half the sensor.
    params.half_size =
        std::max(target.width(), target.height()) * 2 <= std::max(full.width(), full.height());
    // Damage found unpacking is not worth processing.
    if (raw->unpack() != LIBRAW_SUCCESS || raw->readFailed() ||
        raw->dcraw_process() != LIBRAW_SUCCESS || raw->readFailed()) {
        return std::nullopt;
    }
    int error = 0;
    libraw_processed_image_t* processed = raw->dcraw_make_mem_image(&error);
    if (!processed) {
        return std::nullopt;
    }
    QImage image = imageOfProcessed(*processed);
    // Safe to free here: `imageOfProcessed` already copied the pixels.
    LibRaw::dcraw_clear_mem(processed);
    if (image.isNull()) {
        return std::nullopt;
    }
    image = ImageGeometry::downscaled(image, ImageGeometry::fitted(image.size(), maxPixelSize));
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return ImageGeometry::upright(image, orientation);
}

std::optional<QImage> RawImageSource::thumbnail(ThumbnailSource from,
                                                std::optional<int> maxPixelSize) {
    // `decodedImage` skips straight to the decode. `storedOnly` tries only the embedded and LibRaw
    // thumbnails; any other source falls through to decoding when both fail.
    if (from != ThumbnailSource::decodedImage) {
        if (auto preview = embeddedPreview(maxPixelSize)) {
            return preview;
        }
        if (auto thumbnail = libRawThumbnail(maxPixelSize)) {
            return thumbnail;
        }
        if (from == ThumbnailSource::storedOnly) {
            return std::nullopt;
        }
    }
    return decodeRaw(maxPixelSize);
}

}  // namespace sorvela
