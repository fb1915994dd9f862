#include "platform/imagesource/HeifImageSource.h"

#include "platform/CurrentTask.h"
#include "platform/imagesource/ExifBlock.h"
#include "platform/imagesource/HeifDecodedImage.h"
#include "platform/imagesource/HeifItemLayout.h"
#include "platform/imagesource/HevcDecoder.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/JpegDecoding.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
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

// The colour space an image declares: an embedded ICC profile, else the primaries of
// its colour information box (Display P3 from phones); none when it declares neither.
std::optional<QColorSpace> declaredColorSpace(const heif_image_handle* handle) {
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
        return QColorSpace(QColorSpace::SRgb);
    }
    return std::nullopt;
}

// libheif's reader over our file: it asks for the boxes it needs and seeks past the
// rest, and reads the coded image only when it is decoded.
//
// libheif ends the process when a read of an item's data fails (a card pulled out, a
// file cut short meanwhile), so it never learns of one: it is handed zeros instead, and
// whatever it made of them is thrown away (readFailed). Nothing more is read after.
struct ReaderState {
    std::shared_ptr<const FileReader> file;
    std::optional<BlockReader> blocks;  // over `file`: box headers are many small reads
    qint64 position = 0;
    // Ranges handed over as zeros instead of being read (HeifItemLayout), sorted.
    std::vector<std::pair<qint64, qint64>> skipped;
    // Bytes handed over in place of what the file holds, sorted by position: boxes that
    // declare the depth our HEVC decoder hands the samples over at (HeifItemLayout).
    std::vector<std::pair<qint64, char>> rewritten;
    bool readFailed = false;
};

int64_t readerPosition(void* state) {
    return static_cast<ReaderState*>(state)->position;
}

int readerRead(void* data, size_t size, void* userData) {
    auto* state = static_cast<ReaderState*>(userData);
    auto* out = static_cast<char*>(data);
    const qint64 start = state->position;
    const qint64 end = start + qint64(size);
    qint64 at = start;
    while (at < end && !state->readFailed) {
        // The first skipped range that ends after `at`.
        const auto skipped =
            std::upper_bound(state->skipped.begin(), state->skipped.end(), at,
                             [](qint64 position, const std::pair<qint64, qint64>& range) {
                                 return position < range.second;
                             });
        if (skipped != state->skipped.end() && skipped->first <= at) {
            const qint64 stop = std::min(end, skipped->second);
            std::memset(out + (at - start), 0, size_t(stop - at));
            at = stop;
            continue;
        }
        const qint64 stop = skipped != state->skipped.end() ? std::min(end, skipped->first) : end;
        if (!state->blocks->readInto(at, out + (at - start), stop - at)) {
            state->readFailed = true;
            break;
        }
        at = stop;
    }
    if (at < end) {
        std::memset(out + (at - start), 0, size_t(end - at));
    }
    for (auto byte = std::lower_bound(state->rewritten.begin(), state->rewritten.end(),
                                      std::pair<qint64, char>(start, CHAR_MIN));
         byte != state->rewritten.end() && byte->first < end; ++byte) {
        out[byte->first - start] = byte->second;
    }
    state->position = end;
    return 0;
}

int readerSeek(int64_t position, void* userData) {
    auto* state = static_cast<ReaderState*>(userData);
    if (position < 0 || position > state->file->size()) {
        return 1;
    }
    state->position = position;
    return 0;
}

heif_reader_grow_status readerWaitForSize(int64_t size, void* userData) {
    return size <= static_cast<ReaderState*>(userData)->file->size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader fileReaderApi{1, readerPosition, readerRead, readerSeek, readerWaitForSize};

// The TIFF structure in the Exif item of `primary`, read through `reader`; none when
// there is no such item or a read of the file failed.
std::optional<QByteArray> exifTiffOf(const heif_image_handle* primary, const ReaderState& reader) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &id, 1) < 1) {
        return std::nullopt;
    }
    const size_t size = heif_image_handle_get_metadata_size(primary, id);
    if (size < 4 || size > 64 * 1024 * 1024) {
        return std::nullopt;
    }
    QByteArray block(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(primary, id, block.data()).code != heif_error_Ok ||
        reader.readFailed) {
        return std::nullopt;
    }
    // The Exif item starts with the offset of the TIFF header from its fifth byte.
    const quint32 offset = quint32(uchar(block[0])) << 24 | quint32(uchar(block[1])) << 16 |
                           quint32(uchar(block[2])) << 8 | quint32(uchar(block[3]));
    if (offset > quint32(block.size() - 4)) {
        return std::nullopt;
    }
    return block.sliced(4 + offset);
}

// Whether a thread can be started now: the system may have none left to give.
bool threadCanStart() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Decodes `handle`, read through `reader`, upright into RGB32 (or premultiplied ARGB32
// when it has alpha) of the size it declares, in its declared colour space, else
// `fallbackSpace`.
std::optional<QImage> decodeHandle(const heif_image_handle* handle, const ReaderState& reader,
                                   std::optional<int> maxPixelSize,
                                   const QColorSpace& fallbackSpace) {
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0 || qint64(width) * height > ImageSource::maximumPixelCount ||
        CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle);
    heif_image* decoded = nullptr;
    heif_error error{};
    try {
        error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                  heif_chroma_interleaved_RGBA, nullptr);
    } catch (const std::system_error&) {
        // A thread libheif starts for the tiles of a grid could not be started after all.
        return std::nullopt;
    }
    Image image(decoded);
    if (error.code != heif_error_Ok || !image || reader.readFailed) {
        return std::nullopt;
    }
    auto taken = HeifDecodedImage::take(image.release(), QSize(width, height), hasAlpha);
    if (!taken) {
        return std::nullopt;
    }
    QImage result = std::move(*taken);
    result = ImageGeometry::downscaled(result, ImageGeometry::fitted(result.size(), maxPixelSize));
    result.setColorSpace(declaredColorSpace(handle).value_or(fallbackSpace));
    return result;
}

}  // namespace

struct HeifImageSource::Handles {
    // Declared first so that it outlives the context, which reads through it.
    ReaderState reader;
    Context context;
    Handle primary;
    QColorSpace primarySpace;
    // True when the coded data of the large images was handed over as zeros.
    bool withoutLargeImages = false;
    // Grids that are damage, as read from the boxes (HeifItemLayout); never decoded.
    std::vector<uint32_t> gridsSharingTileData;
    // What decoding each item costs by what the boxes declare (HeifItemLayout). None when
    // they could not be walked: what a grid or overlay would paint is then unknown, and
    // libheif paints whatever canvas its data declares, so nothing is decoded.
    std::optional<QHash<quint32, qint64>> decodedPixels;
    // What decoding each item holds at once, read with those costs, and the largest coded
    // picture each decodes.
    QHash<quint32, qint64> heldPixels;
    QHash<quint32, qint64> largestCodedPicture;

    ~Handles() {
        // Handles go before the context they belong to.
        primary.reset();
    }
};

bool HeifImageSource::recognises(const QByteArray& start) {
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(start.constData()),
                            int(std::min<qsizetype>(start.size(), 64)));
    return type == heif_filetype_yes_supported || type == heif_filetype_maybe;
}

std::unique_ptr<HeifImageSource::Handles> HeifImageSource::openContext(
    std::shared_ptr<const FileReader> file, bool withoutLargeImages) {
    auto handles = std::make_unique<Handles>();
    handles->reader.file = std::move(file);
    handles->reader.blocks.emplace(*handles->reader.file);
    const auto layout = HeifItemLayout::read(*handles->reader.blocks, !withoutLargeImages);
    if (layout) {
        handles->gridsSharingTileData = layout->gridsSharingTileData;
        handles->decodedPixels = layout->decodedPixels;
        handles->heldPixels = layout->heldPixels;
        handles->largestCodedPicture = layout->largestCodedPicture;
        handles->reader.rewritten = layout->eightBitDepths;
    }
    if (withoutLargeImages) {
        if (!layout) {
            return nullptr;
        }
        handles->reader.skipped = layout->largeImageData;
        handles->withoutLargeImages = true;
    }
    handles->context.reset(heif_context_alloc());
    if (!handles->context) {
        return nullptr;
    }
    HevcDecoder::install();
    // Photos from phones are grids of tiles, which libheif decodes on threads of its own,
    // or on the calling thread when none can be started.
    heif_context_set_max_decoding_threads(
        handles->context.get(), threadCanStart()
                                    ? std::clamp(int(std::thread::hardware_concurrency()), 1,
                                                 HeifItemLayout::tilesDecodedAtOnce)
                                    : 0);
    if (heif_context_read_from_reader(handles->context.get(), &fileReaderApi, &handles->reader,
                                      nullptr)
                .code != heif_error_Ok ||
        handles->reader.readFailed) {
        return nullptr;
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(handles->context.get(), &primary).code !=
        heif_error_Ok) {
        return nullptr;
    }
    handles->primary.reset(primary);
    handles->primarySpace = declaredColorSpace(primary).value_or(QColorSpace(QColorSpace::SRgb));
    return handles;
}

std::unique_ptr<HeifImageSource::Handles> HeifImageSource::openBoxes(
    std::shared_ptr<const FileReader> file) {
    // Without the large images' data where the boxes allow: properties and stored
    // thumbnails need none of it. A decode of the photo itself opens the file again.
    if (auto handles = openContext(file, true)) {
        return handles;
    }
    return openContext(std::move(file), false);
}

std::unique_ptr<ImageSource> HeifImageSource::open(std::shared_ptr<const FileReader> reader) {
    auto handles = openBoxes(std::move(reader));
    if (!handles) {
        return nullptr;
    }
    return std::unique_ptr<ImageSource>(new HeifImageSource(std::move(handles)));
}

std::unique_ptr<HeifImageSource::Handles> HeifImageSource::openBoxes(const QString& path) {
    std::shared_ptr<const FileReader> reader = FileReader::open(path);
    if (!reader || reader->size() > maximumFileSize) {
        return nullptr;
    }
    return openBoxes(std::move(reader));
}

std::optional<QSize> HeifImageSource::codedSize(const QString& path) {
    const auto handles = openBoxes(path);
    if (!handles) {
        return std::nullopt;
    }
    const QSize size(heif_image_handle_get_ispe_width(handles->primary.get()),
                     heif_image_handle_get_ispe_height(handles->primary.get()));
    return size.isEmpty() ? std::nullopt : std::optional(size);
}

QByteArray HeifImageSource::exifTiff(const QString& path) {
    const auto handles = openBoxes(path);
    if (!handles) {
        return {};
    }
    return exifTiffOf(handles->primary.get(), handles->reader).value_or(QByteArray());
}

bool HeifImageSource::isDamagedGrid(uint32_t id) const {
    return std::binary_search(handles_->gridsSharingTileData.begin(),
                              handles_->gridsSharingTileData.end(), id);
}

bool HeifImageSource::withinDecodeBudget(const Handles& handles, uint32_t id,
                                         const heif_image_handle* handle) {
    if (!handles.decodedPixels) {
        return false;
    }
    const qint64 shown =
        qint64(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle);
    const qint64 held = std::max(shown, handles.heldPixels.value(id));
    // The handle's depth is the one its boxes are handed over with, 8 bits for HEVC, whose
    // pictures are counted at their coded depth in what they hold.
    const qint64 heldLimit =
        HeifDecodedImage::pixelLimit(heif_image_handle_get_luma_bits_per_pixel(handle),
                                     heif_image_handle_has_alpha_channel(handle));
    return held <= heldLimit &&
           handles.decodedPixels->value(id) <= HeifDecodedImage::decodedPixelLimit &&
           handles.largestCodedPicture.value(id) <= HeifDecodedImage::codedPicturePixelLimit;
}

const HeifImageSource::Handles* HeifImageSource::decodablePrimary() {
    heif_item_id id = 0;
    if (heif_context_get_primary_image_ID(handles_->context.get(), &id).code != heif_error_Ok ||
        isDamagedGrid(id) || !withinDecodeBudget(*handles_, id, handles_->primary.get())) {
        return nullptr;
    }
    if (!handles_->withoutLargeImages) {
        return handles_.get();
    }
    if (!wholeFile_) {
        wholeFile_ = openContext(handles_->reader.file, false);
    }
    // Weighed again with the parameter sets in the large images' data, read only now.
    if (!wholeFile_ || !withinDecodeBudget(*wholeFile_, id, wholeFile_->primary.get())) {
        return nullptr;
    }
    return wholeFile_.get();
}

HeifImageSource::HeifImageSource(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

HeifImageSource::~HeifImageSource() = default;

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

std::vector<HeifImageSource::ThumbnailItem> HeifImageSource::thumbnailItems() const {
    const heif_image_handle* primary = handles_->primary.get();
    const int count = std::min(heif_image_handle_get_number_of_thumbnails(primary), 64);
    if (count <= 0) {
        return {};
    }
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    const qint64 primaryPixels =
        qint64(heif_image_handle_get_width(primary)) * heif_image_handle_get_height(primary);
    std::vector<ThumbnailItem> items;
    for (int i = 0; i < listed; ++i) {
        const heif_item_id id = ids[size_t(i)];
        heif_image_handle* thumbnail = nullptr;
        if (isDamagedGrid(id) ||
            heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok) {
            continue;
        }
        const int width = heif_image_handle_get_width(thumbnail);
        const int height = heif_image_handle_get_height(thumbnail);
        const bool withinBudget = withinDecodeBudget(*handles_, id, thumbnail);
        heif_image_handle_release(thumbnail);
        // A picture larger than its photo, or than any thumbnail a camera stores (Sony's
        // previews are the largest, at 1616 pixels), is no thumbnail but damage, and
        // decoding it would cost what a thumbnail is there to save.
        const int longSide = std::max(width, height);
        if (longSide > largestThumbnailSide || qint64(width) * height > primaryPixels ||
            !withinBudget) {
            continue;
        }
        items.push_back({id, longSide});
    }
    return items;
}

std::optional<QImage> HeifImageSource::decodeThumbnailItem(heif_item_id id,
                                                           std::optional<int> maxPixelSize) const {
    heif_image_handle* thumbnail = nullptr;
    if (heif_image_handle_get_thumbnail(handles_->primary.get(), id, &thumbnail).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    Handle owned(thumbnail);
    // Thumbnails often carry no colour information of their own; they share the photo's.
    return decodeHandle(owned.get(), handles_->reader, maxPixelSize, handles_->primarySpace);
}

std::optional<QImage> HeifImageSource::storedThumbnail(std::optional<int> maxPixelSize) const {
    const std::vector<ThumbnailItem> items = thumbnailItems();
    if (items.empty()) {
        return exifThumbnail(maxPixelSize);
    }
    if (auto image = decodeThumbnailItem(items.front().id, maxPixelSize)) {
        return image;
    }
    return exifThumbnail(maxPixelSize);
}

std::optional<QImage> HeifImageSource::exifThumbnail(std::optional<int> maxPixelSize) const {
    const std::optional<QByteArray> tiff = exifTiffOf(handles_->primary.get(), handles_->reader);
    if (!tiff) {
        return std::nullopt;
    }
    const ExifBlock exif = ExifBlock::parse(*tiff);
    const QByteArrayView jpeg = exif.plausibleThumbnailJpeg();
    if (jpeg.isEmpty()) {
        return std::nullopt;
    }
    auto image = JpegDecoding::decode(jpeg, maxPixelSize);
    if (!image) {
        return std::nullopt;
    }
    // This JPEG is stored as the sensor saw it; the EXIF orientation turns it.
    return ImageGeometry::upright(*image, exif.orientation);
}

bool HeifImageSource::costsFullDecodeAt(int maxPixelSize) const {
    // The same choice thumbnail() makes for a decoded image of that size.
    const std::vector<ThumbnailItem> items = thumbnailItems();
    return std::none_of(items.begin(), items.end(),
                        [&](const ThumbnailItem& item) { return item.longSide >= maxPixelSize; });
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
    } else if (maxPixelSize) {
        // A phone's photo is a grid of HEVC tiles that costs a second or so to decode,
        // while its stored thumbnail (320 pixels from iPhones) takes milliseconds. When
        // that thumbnail is at least as large as asked for, scaling it down gives the
        // same picture.
        std::optional<ThumbnailItem> fitting;
        for (const ThumbnailItem& item : thumbnailItems()) {
            if (item.longSide >= *maxPixelSize && (!fitting || item.longSide < fitting->longSide)) {
                fitting = item;
            }
        }
        if (fitting) {
            if (auto image = decodeThumbnailItem(fitting->id, maxPixelSize)) {
                return image;
            }
        }
    }
    const Handles* decodable = decodablePrimary();
    if (!decodable) {
        return std::nullopt;
    }
    return decodeHandle(decodable->primary.get(), decodable->reader, maxPixelSize,
                        handles_->primarySpace);
}

}  // namespace sorvela
