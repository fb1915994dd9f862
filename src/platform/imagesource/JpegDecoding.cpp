#include "platform/imagesource/JpegDecoding.h"

#include "platform/BandThreads.h"
#include "platform/CurrentTask.h"
#include "platform/PixelMemory.h"
#include "platform/imagesource/AreaReduction.h"
#include "platform/imagesource/ColorTransform.h"
#include "platform/imagesource/ExifBlock.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/ImageSource.h"
#include "platform/imagesource/JpegRestartBands.h"

#include <QColorSpace>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace sorvela::JpegDecoding {
namespace {

// libjpeg reports fatal errors through a callback that must not return; we jump back
// to the decode and give no image. Everything with a destructor lives in `Decoder`,
// on the heap and reached through a pointer that never changes after `setjmp`, so
// the jump skips no destructor we care about.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void failDecode(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    // A stream that ends early decodes as grey filler with only a warning; a
    // truncated file (an interrupted copy, a card pulled out) is not a photo.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        failDecode(info);
    }
}

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    bool created = false;
    Header header;
    QImage image;
    QByteArray native;  // grey or CMYK pixels before their conversion to RGB32
    // A decode that shrinks its output as it goes: the rows being averaged, and the
    // strip of scanlines they are read through.
    std::unique_ptr<AreaReduction::Rows> reduction;
    std::vector<uchar> strip;

    ~Decoder() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

void start(Decoder& decoder, QByteArrayView jpeg) {
    decoder.info.err = jpeg_std_error(&decoder.error.base);
    decoder.error.base.error_exit = failDecode;
    decoder.error.base.emit_message = onMessage;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    jpeg_mem_src(&decoder.info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&decoder.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&decoder.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&decoder.info, TRUE);

    Header& header = decoder.header;
    header.width = int(decoder.info.image_width);
    header.height = int(decoder.info.image_height);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&decoder.info, &icc, &iccLength) && icc) {
        header.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), int(iccLength));
        std::free(icc);
    }
    for (auto* marker = decoder.info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) {
            continue;
        }
        const QByteArrayView tiff = ExifBlock::tiffInApp1(
            QByteArrayView(reinterpret_cast<const char*>(marker->data), marker->data_length));
        if (!tiff.isEmpty()) {
            header.exifTiff = tiff.toByteArray();
            break;
        }
    }
}

bool readHeaderInto(Decoder& decoder, QByteArrayView jpeg) {
    if (setjmp(decoder.error.jump)) {
        return false;
    }
    start(decoder, jpeg);
    return true;
}

enum class Pixels { rgb32, gray, cmyk };

// Feeds libjpeg a band's pieces one after the other, where they lie: its header, its
// data inside the whole stream, the end marker.
struct BandSource {
    jpeg_source_mgr base{};
    std::array<QByteArrayView, 3> pieces;
    size_t next = 0;

    static boolean fill(j_decompress_ptr info) {
        auto* self = reinterpret_cast<BandSource*>(info->src);
        while (self->next < self->pieces.size() && self->pieces[self->next].isEmpty()) {
            ++self->next;
        }
        if (self->next == self->pieces.size()) {
            // Past the end: the end marker again, as libjpeg's own memory source does.
            self->base.next_input_byte =
                reinterpret_cast<const JOCTET*>(JpegRestartBands::endOfImage);
            self->base.bytes_in_buffer = sizeof JpegRestartBands::endOfImage;
            return TRUE;
        }
        const QByteArrayView piece = self->pieces[self->next++];
        self->base.next_input_byte = reinterpret_cast<const JOCTET*>(piece.data());
        self->base.bytes_in_buffer = size_t(piece.size());
        return TRUE;
    }

    static void skip(j_decompress_ptr info, long count) {
        auto* self = reinterpret_cast<BandSource*>(info->src);
        while (count > long(self->base.bytes_in_buffer)) {
            count -= long(self->base.bytes_in_buffer);
            fill(info);
        }
        if (count > 0) {
            self->base.next_input_byte += count;
            self->base.bytes_in_buffer -= size_t(count);
        }
    }

    static void nothing(j_decompress_ptr) {}

    void attach(jpeg_decompress_struct& info, const JpegRestartBands::Band& band) {
        pieces = {
            QByteArrayView(band.header), band.scan,
            QByteArrayView(JpegRestartBands::endOfImage, sizeof JpegRestartBands::endOfImage)};
        next = 0;
        base.init_source = nothing;
        base.fill_input_buffer = fill;
        base.skip_input_data = skip;
        base.resync_to_restart = jpeg_resync_to_restart;
        base.term_source = nothing;
        base.bytes_in_buffer = 0;
        base.next_input_byte = nullptr;
        info.src = &base;
    }
};

struct BandDecoder {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    BandSource source;
    bool created = false;

    ~BandDecoder() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// Decodes one band (a JPEG stream of its own) at `numerator`/8 into `rows` rows at
// `target`, which must be exactly as wide as the band's output.
bool decodeBand(BandDecoder& decoder, const JpegRestartBands::Band& band, unsigned int numerator,
                bool smoothUpsampling, uchar* target, qsizetype stride, int width, int rows,
                std::stop_token stop) {
    if (setjmp(decoder.error.jump)) {
        return false;
    }
    decoder.info.err = jpeg_std_error(&decoder.error.base);
    decoder.error.base.error_exit = failDecode;
    decoder.error.base.emit_message = onMessage;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    decoder.source.attach(decoder.info, band);
    jpeg_read_header(&decoder.info, TRUE);
    jpeg_decompress_struct& info = decoder.info;
    info.scale_num = numerator;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRX;
    info.do_fancy_upsampling = smoothUpsampling ? TRUE : FALSE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    if (int(info.output_width) != width || int(info.output_height) != rows) {
        return false;
    }
    while (info.output_scanline < info.output_height) {
        if (stop.stop_requested()) {
            return false;
        }
        JSAMPROW row = target + qsizetype(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    return true;
}

enum class BandResult { decoded, notPossible, failed };

// Decodes a JPEG with row-aligned restart markers in bands on several threads: the
// entropy decoding that dominates a scaled decode is otherwise one core's work. Only
// used where no upsampling filter reaches across rows (scaled output, or chroma not
// subsampled vertically), so the result is exactly that of a single decode.
BandResult decodeInBands(QByteArrayView jpeg, unsigned int numerator, bool smoothUpsampling,
                         QSize size, QImage& image) {
    const int threads = int(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    const std::vector<JpegRestartBands::Band> bands = JpegRestartBands::split(jpeg, threads);
    if (bands.size() < 2) {
        return BandResult::notPossible;
    }
    image = PixelMemory::image(size.width(), size.height(), QImage::Format_RGB32);
    if (image.isNull()) {
        return BandResult::failed;
    }
    const std::stop_token stop = CurrentTask::token();
    // Taken once here: QImage::bits() may detach, which is not for several threads.
    uchar* const pixels = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    const int height = image.height();
    std::vector<char> succeeded(bands.size(), 0);
    const auto run = [&](size_t index) {
        const JpegRestartBands::Band& band = bands[index];
        const int firstRow = int(qint64(band.firstPixelRow) * numerator / 8);
        const int endRow = index + 1 == bands.size()
                               ? height
                               : int(qint64(bands[index + 1].firstPixelRow) * numerator / 8);
        if (firstRow >= endRow || endRow > height) {
            return;
        }
        auto decoder = std::make_unique<BandDecoder>();
        succeeded[index] = decodeBand(*decoder, band, numerator, smoothUpsampling,
                                      pixels + qsizetype(firstRow) * stride, stride, width,
                                      endRow - firstRow, stop);
    };
    BandThreads::run(int(bands.size()), [&](int index) { run(size_t(index)); });
    if (stop.stop_requested()) {
        return BandResult::failed;
    }
    const bool all = std::all_of(succeeded.begin(), succeeded.end(), [](char ok) { return ok; });
    return all ? BandResult::decoded : BandResult::notPossible;
}

// One decode holds at most the budget's pixels at four bytes each: its output and, for a
// stream of several scans (progressive), the buffer of every DCT coefficient of the image
// it decodes through, two bytes each at any output scale. A file of a few kilobytes
// declaring 22000 × 22000 pixels would otherwise ask for gigabytes. libjpeg is held to it
// as well.
constexpr qint64 memoryBudget = ImageSource::decodedPixelBudget * 4;

qint64 coefficientBytes(jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(&info)) {
        return 0;
    }
    qint64 bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes +=
            qint64(component.width_in_blocks) * component.height_in_blocks * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

// The most pixels the decoder may put out, each taking `bytesPerPixel` until it is
// converted: what the budget leaves beside the coefficients.
qint64 mostOutputPixels(jpeg_decompress_struct& info, int bytesPerPixel) {
    return std::max<qint64>(0, memoryBudget - coefficientBytes(info)) / bytesPerPixel;
}

// A scan of Huffman codes spends at least one bit on each block's DC difference and,
// in a sequential scan, one more on its AC codes (an end-of-block code at the least); a
// progressive file's first DC scan still spends a bit on every block. A stream with fewer
// bytes left after its header than that holds no picture of the size it declares: a
// file of a few hundred bytes declaring 22000 pixels a side would otherwise fill
// gigabytes with one flat colour. Arithmetic coding can code a flat picture in almost
// nothing, and its decoder reads zeros past the end of the data (which its encoders leave
// out), so there its bytes say nothing of the picture's size: no camera writes it, and such
// a stream decodes only where the picture fits the budget at its full size.
bool holdsCodedDataForEveryBlock(jpeg_decompress_struct& info) {
    if (info.arith_code) {
        return qint64(info.image_width) * info.image_height <= mostOutputPixels(info, 4);
    }
    qint64 blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        blocks += qint64(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    }
    const qint64 leastBits = blocks * (info.progressive_mode ? 1 : 2);
    // The memory source hands libjpeg the whole stream: what is left is the scans.
    return qint64(info.src->bytes_in_buffer) * 8 >= leastBits;
}

// Picks the smallest IDCT scale whose output still covers `target`, or the largest whose
// output stays within `mostPixels` when that one does not; false when not even 1/8 does.
bool chooseScale(jpeg_decompress_struct& info, QSize target, qint64 mostPixels) {
    const int wantedLongSide = std::max(target.width(), target.height());
    for (unsigned int numerator = 1; numerator <= 8; ++numerator) {
        info.scale_num = numerator;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        if (qint64(info.output_width) * info.output_height > mostPixels) {
            if (numerator == 1) {
                return false;
            }
            info.scale_num = numerator - 1;
            jpeg_calc_output_dimensions(&info);
            return true;
        }
        if (int(std::max(info.output_width, info.output_height)) >= wantedLongSide) {
            return true;
        }
    }
    return true;
}

// Tags or converts decoded RGB pixels for the embedded profile: Qt carries most RGB
// profiles with the image; table-based ones it cannot carry are converted to sRGB here.
void applyRgbProfile(const QByteArray& icc, QImage& image) {
    const QByteArray profileSpace = icc.size() >= 20 ? icc.mid(16, 4) : QByteArray();
    if (profileSpace != "RGB ") {
        return;
    }
    if (const QColorSpace embedded = QColorSpace::fromIccProfile(icc); embedded.isValid()) {
        image.setColorSpace(embedded);
        return;
    }
    ColorTransform::convert(icc, ColorTransform::PixelLayout::bgrx, image.bits(),
                            image.bytesPerLine(), {}, image.bits(), image.bytesPerLine(),
                            image.width(), image.height());
}

// Decodes started RGB output that is larger than `target` straight into the target
// size: scanlines go through a small strip that stays in the cache and are averaged
// into the target as they come, so the decoder's larger output never exists in whole
// (a buffer of that size costs more in fresh pages than its pixels take to decode).
bool decodeReducing(Decoder& decoder, QSize target) {
    jpeg_decompress_struct& info = decoder.info;
    const int width = int(info.output_width);
    decoder.image = PixelMemory::image(target.width(), target.height(), QImage::Format_RGB32);
    if (decoder.image.isNull()) {
        return false;
    }
    // Kept in the decoder, not here: a damaged stream jumps out of this function.
    decoder.reduction = std::make_unique<AreaReduction::Rows>(
        QSize(width, int(info.output_height)), target, decoder.image.bits(),
        decoder.image.bytesPerLine(), 0, target.height());
    constexpr int rowsPerBatch = 16;
    const qsizetype stride = qsizetype(width) * 4;
    decoder.strip.resize(size_t(stride) * rowsPerBatch);
    JSAMPROW batch[rowsPerBatch];
    for (int i = 0; i < rowsPerBatch; ++i) {
        batch[i] = decoder.strip.data() + i * stride;
    }
    while (info.output_scanline < info.output_height) {
        // Checked every batch of rows: a cancelled thumbnail stops within a millisecond.
        if (CurrentTask::isCancelled()) {
            return false;
        }
        const int count =
            int(std::min<JDIMENSION>(rowsPerBatch, info.output_height - info.output_scanline));
        const int read = int(jpeg_read_scanlines(&info, batch, JDIMENSION(count)));
        for (int i = 0; i < read; ++i) {
            decoder.reduction->add(batch[i]);
        }
    }
    decoder.strip = {};
    applyRgbProfile(decoder.header.iccProfile, decoder.image);
    return true;
}

bool decodeInto(Decoder& decoder, QByteArrayView jpeg, std::optional<int> maxPixelSize) {
    if (setjmp(decoder.error.jump)) {
        return false;
    }
    start(decoder, jpeg);
    jpeg_decompress_struct& info = decoder.info;
    info.mem->max_memory_to_use = long(memoryBudget);
    if (qint64(info.image_width) * info.image_height > ImageSource::maximumPixelCount ||
        !holdsCodedDataForEveryBlock(info)) {
        return false;
    }
    const QSize stored(int(info.image_width), int(info.image_height));
    QSize target = ImageGeometry::fitted(stored, maxPixelSize);

    const QByteArray& icc = decoder.header.iccProfile;
    // The data colour space of the profile, from its header.
    const QByteArray profileSpace = icc.size() >= 20 ? icc.mid(16, 4) : QByteArray();
    Pixels pixels = Pixels::rgb32;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        pixels = Pixels::cmyk;
        info.out_color_space = JCS_CMYK;
    } else if (info.jpeg_color_space == JCS_GRAYSCALE && profileSpace == "GRAY") {
        pixels = Pixels::gray;
        info.out_color_space = JCS_GRAYSCALE;
    } else {
        info.out_color_space = JCS_EXT_BGRX;
    }
    // Grey and CMYK pixels are held as they come out until they are converted.
    const int bytesPerPixel = pixels == Pixels::rgb32 ? 4 : 4 + (pixels == Pixels::cmyk ? 4 : 1);
    if (!chooseScale(info, target, mostOutputPixels(info, bytesPerPixel))) {
        return false;
    }
    // Past the budget, the output at the scale that stays within it is the image.
    if (int(std::max(info.output_width, info.output_height)) <
        std::max(target.width(), target.height())) {
        target = QSize(int(info.output_width), int(info.output_height));
    }
    const bool scalesAfterwards = QSize(int(info.output_width), int(info.output_height)) != target;
    // Smooth chroma upsampling is lost in the area filter that follows anyway.
    info.do_fancy_upsampling = scalesAfterwards ? FALSE : TRUE;
    info.dct_method = JDCT_ISLOW;

    // Large streams with restart markers decode in bands in parallel.
    constexpr qint64 worthBands = 2'000'000;
    const bool rowsIndependent = scalesAfterwards || info.max_v_samp_factor == 1;
    if (pixels == Pixels::rgb32 && rowsIndependent && !jpeg_has_multiple_scans(&info) &&
        qint64(info.image_width) * info.image_height >= worthBands) {
        switch (decodeInBands(jpeg, info.scale_num, info.do_fancy_upsampling,
                              QSize(int(info.output_width), int(info.output_height)),
                              decoder.image)) {
            case BandResult::decoded:
                applyRgbProfile(icc, decoder.image);
                decoder.image = ImageGeometry::downscaled(decoder.image, target);
                return !decoder.image.isNull();
            case BandResult::failed:
                return false;
            case BandResult::notPossible:
                break;
        }
    }

    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    if (pixels == Pixels::rgb32 && target.width() <= width && target.height() <= height &&
        scalesAfterwards) {
        return decodeReducing(decoder, target);
    }
    decoder.image = PixelMemory::image(width, height, QImage::Format_RGB32);
    if (decoder.image.isNull()) {
        return false;
    }
    qsizetype stride = decoder.image.bytesPerLine();
    uchar* base = decoder.image.bits();
    if (pixels != Pixels::rgb32) {
        stride = qsizetype(width) * info.output_components;
        decoder.native = QByteArray(stride * height, Qt::Uninitialized);
        base = reinterpret_cast<uchar*>(decoder.native.data());
    }
    constexpr int rowsPerBatch = 16;
    JSAMPROW rows[rowsPerBatch];
    while (info.output_scanline < info.output_height) {
        // Checked every batch of rows: a cancelled thumbnail stops within a millisecond.
        if (CurrentTask::isCancelled()) {
            return false;
        }
        const int first = int(info.output_scanline);
        const int count = std::min(rowsPerBatch, height - first);
        for (int i = 0; i < count; ++i) {
            rows[i] = base + (first + i) * stride;
        }
        jpeg_read_scanlines(&info, rows, JDIMENSION(count));
    }

    if (pixels == Pixels::cmyk) {
        // Adobe writes CMYK JPEGs with inverted components; its marker says so.
        const bool inverted = info.saw_Adobe_marker;
        const bool converted = ColorTransform::convert(
            decoder.header.iccProfile,
            inverted ? ColorTransform::PixelLayout::invertedCmyk
                     : ColorTransform::PixelLayout::cmyk,
            base, stride, {}, decoder.image.bits(), decoder.image.bytesPerLine(), width, height);
        if (!converted) {
            // Without a usable profile, the naive conversion still shows the photo.
            for (int y = 0; y < height; ++y) {
                const uchar* in = base + y * stride;
                auto* out = reinterpret_cast<QRgb*>(decoder.image.scanLine(y));
                for (int x = 0; x < width; ++x, in += 4) {
                    int c = in[0], m = in[1], yellow = in[2], k = in[3];
                    if (!inverted) {
                        c = 255 - c, m = 255 - m, yellow = 255 - yellow, k = 255 - k;
                    }
                    out[x] = qRgb(c * k / 255, m * k / 255, yellow * k / 255);
                }
            }
        }
    } else if (pixels == Pixels::gray) {
        if (!ColorTransform::convert(decoder.header.iccProfile, ColorTransform::PixelLayout::gray,
                                     base, stride, {}, decoder.image.bits(),
                                     decoder.image.bytesPerLine(), width, height)) {
            for (int y = 0; y < height; ++y) {
                const uchar* in = base + y * stride;
                auto* out = reinterpret_cast<QRgb*>(decoder.image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    out[x] = qRgb(in[x], in[x], in[x]);
                }
            }
        }
    } else {
        applyRgbProfile(decoder.header.iccProfile, decoder.image);
    }
    decoder.native.clear();
    decoder.image = ImageGeometry::downscaled(decoder.image, target);
    return !decoder.image.isNull();
}

}  // namespace

std::optional<Header> readHeader(QByteArrayView jpeg) {
    auto decoder = std::make_unique<Decoder>();
    if (!readHeaderInto(*decoder, jpeg)) {
        return std::nullopt;
    }
    return std::move(decoder->header);
}

std::optional<QImage> decode(QByteArrayView jpeg, std::optional<int> maxPixelSize) {
    auto decoder = std::make_unique<Decoder>();
    if (!decodeInto(*decoder, jpeg, maxPixelSize) || decoder->image.isNull()) {
        return std::nullopt;
    }
    return std::move(decoder->image);
}

}  // namespace sorvela::JpegDecoding
