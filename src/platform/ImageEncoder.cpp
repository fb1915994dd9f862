/*
 * Writes an image to a caller's file descriptor as JPEG, PNG or HEIC. write() chooses the ICC
 * profile and pixel layout each codec needs, wraps a duplicate of the descriptor in a stdio stream
 * whose writes go through Sink, which keeps the system's errno and feeds an optional digest, then
 * runs one codec writer. libjpeg and libpng report errors by longjmp back to a setjmp in their
 * writer; libheif's are collected by a check lambda. For HEIC, HeifQuality::quantizerFor first
 * picks the quantiser by coding samples in memory through jpegRoundTrip and heicRoundTrip, which
 * reuse the same writers over open_memstream. After the codec, flush, error flag and close are all
 * checked, and a recorded errno wins over the codec's own message.
 */
#include "platform/ImageEncoder.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

// libjpeg's header expects the standard I/O declarations before it.
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>

#include "platform/FileSystemError.h"
#include "platform/HeifQuality.h"
#include "platform/PngColorProfile.h"
#include "platform/imagesource/JpegDecoding.h"

namespace sorvela::ImageEncoder {

namespace {

// heif_init runs once per process however many threads export at once; writeHeic and canWrite both
// call this before asking libheif for encoders.
void initializeHeif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// An image with no valid colour space is taken as sRGB, and sRGB's profile is also used when Qt
// produces no ICC bytes for the image's space.
QByteArray iccProfileOf(const QImage& image) {
    const QColorSpace space =
        image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb);
    QByteArray profile = space.iccProfile();
    if (profile.isEmpty()) {
        profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    }
    return profile;
}

// --- JPEG -----------------------------------------------------------------------------

struct JpegFailure {
    // Must stay the first member: jpegFailed casts codec->err, which points at it, back to the
    // whole JpegFailure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return: the message is formatted into the buffer, then control
// jumps back to the setjmp in writeJpeg.
[[noreturn]] void jpegFailed(j_common_ptr codec) {
    auto* failure = reinterpret_cast<JpegFailure*>(codec->err);
    (*codec->err->format_message)(codec, failure->message);
    std::longjmp(failure->jump, 1);
}

// The APP1 payload limit of a JPEG marker segment.
constexpr size_t maximumMarkerPayload = 65533;

// Returns libjpeg's message on failure, nothing on success; `rgb` must be Format_RGB888, three
// bytes a pixel, to match input_components.
std::optional<QString> writeJpeg(std::FILE* file, const QImage& rgb, int quality,
                                 const QByteArray& icc, const ExportMetadata& metadata) {
    // Never destroyed: work on the pool may still read it while the process exits.
    static const QByteArray& exifHeader = *new QByteArray("Exif\0\0", 6);
    static const QByteArray& xmpHeader = *new QByteArray("http://ns.adobe.com/xap/1.0/\0", 29);
    // The headers are built with explicit lengths because they contain NUL bytes that a plain
    // literal would stop at; the 29 bytes of the XMP one include its terminating NUL.
    const QByteArray exif = metadata.exif.isEmpty() ? QByteArray() : exifHeader + metadata.exif;
    const QByteArray xmp = metadata.xmp.isEmpty() ? QByteArray() : xmpHeader + metadata.xmp;

    jpeg_compress_struct codec{};
    JpegFailure failure{};
    codec.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegFailed;
    // Every libjpeg error lands here, after the longjmp, and the codec is destroyed before the
    // message is returned.
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_compress(&codec);
        return QString::fromLocal8Bit(failure.message);
    }
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, file);
    codec.image_width = static_cast<JDIMENSION>(rgb.width());
    codec.image_height = static_cast<JDIMENSION>(rgb.height());
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&codec);
    // TRUE forces baseline tables (values up to 255); optimize_coding adds a pass that builds
    // Huffman tables for this image, for a smaller file.
    jpeg_set_quality(&codec, quality, TRUE);
    codec.optimize_coding = TRUE;
    // Exif readers expect their segment first; the resolution lives in the Exif block.
    codec.write_JFIF_header = exif.isEmpty() ? TRUE : FALSE;
    jpeg_start_compress(&codec, TRUE);
    // Segments longer than one marker can carry are left out rather than failing the export.
    if (!exif.isEmpty() && static_cast<size_t>(exif.size()) <= maximumMarkerPayload) {
        jpeg_write_marker(&codec, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          static_cast<unsigned>(exif.size()));
    }
    if (!xmp.isEmpty() && static_cast<size_t>(xmp.size()) <= maximumMarkerPayload) {
        jpeg_write_marker(&codec, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(xmp.constData()),
                          static_cast<unsigned>(xmp.size()));
    }
    // libjpeg takes markers only between jpeg_start_compress and the first scanline, so this order
    // must hold; a long profile is split over several markers by the library.
    if (!icc.isEmpty()) {
        jpeg_write_icc_profile(&codec, reinterpret_cast<const JOCTET*>(icc.constData()),
                               static_cast<unsigned>(icc.size()));
    }
    while (codec.next_scanline < codec.image_height) {
        // libjpeg's row type is not const; the row is only passed in to be read.
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(codec.next_scanline)));
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return std::nullopt;
}

// --- PNG ------------------------------------------------------------------------------

struct PngFailure {
    // Zero-filled, so a failure that wrote no message returns an empty string.
    char message[256] = {};
};

// Keeps at most 255 characters of libpng's message, then jumps back to the setjmp in writePng.
[[noreturn]] void pngFailed(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are ignored; only errors fail the write.
void pngWarned(png_structp, png_const_charp) {}

std::optional<QString> writePng(std::FILE* file, const QImage& pixels, bool sixteenBit, bool alpha,
                                const QByteArray& icc, const ExportMetadata& metadata) {
    PngFailure failure;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngFailed, pngWarned);
    if (png == nullptr) {
        return QStringLiteral("out of memory");
    }
    png_infop info = png_create_info_struct(png);
    // A missing info struct and any later libpng error both end here; for the former the message
    // is empty.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return QString::fromLocal8Bit(failure.message);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()),
                 static_cast<png_uint_32>(pixels.height()), sixteenBit ? 16 : 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (icc.isEmpty()) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else {
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(icc.constData()),
                     static_cast<png_uint_32>(icc.size()));
    }
    if (!metadata.exif.isEmpty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(metadata.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(metadata.exif.constData())));
    }
    png_text text{};
    if (!metadata.xmp.isEmpty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<png_charp>("XML:com.adobe.xmp");
        text.text = const_cast<png_charp>(metadata.xmp.constData());
        text.itxt_length = static_cast<size_t>(metadata.xmp.size());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian while Qt's 64-bit formats hold them in host order, so
    // little-endian hosts have libpng swap each sample.
    if (sixteenBit && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_swap(png);
    }
    // write() hands PNG only four-channel layouts (RGBX8888, RGBX64), which the header's RGB
    // colour type would otherwise misread.
    if (!alpha) {
        // The fourth channel of the 32- and 64-bit layouts is padding.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (int y = 0; y < pixels.height(); ++y) {
        png_write_row(png, pixels.constScanLine(y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
}

// --- HEIC -----------------------------------------------------------------------------

heif_error writeToFile(heif_context*, const void* data, size_t size, void* userdata) {
    // libheif's writer callback: `userdata` is the stream, and a short write becomes an encoding
    // error that heif_context_write returns.
    auto* file = static_cast<std::FILE*>(userdata);
    if (std::fwrite(data, 1, size, file) != size) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                "the file could not be written"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// HEVC coded for a still photo, to be read back as the JPEG it stands beside is: one
// quantiser over the whole picture, and none of x265's tuning for the eye (adaptive
// quantisation, psycho-visual rate-distortion), which spends bits on what PSNR does not
// count; colour 4:2:0, as JPEG codes it. The search is x265's fastest but for two of its
// savings, which cost a photo more than they save: it codes no block smaller than 16
// pixels, where a photo's fine detail wants 8 (and the 4-pixel transforms they allow), and
// it leaves out sample-adaptive offsets. With both, a HEIF of the same PSNR is a fifth to
// a third smaller for about three times x265's work; the slower presets save a few percent
// more at several times that again. One picture needs neither a lookahead nor pictures
// coded side by side, which would only allocate picture buffers.
bool configureEncoder(heif_encoder* encoder, int quantizer,
                      const std::function<bool(const heif_error&)>& check) {
    // Held in a local because the table below keeps only its pointer, which must stay valid
    // through the loop.
    const QByteArray quantizerText = QByteArray::number(quantizer);
    const std::pair<const char*, const char*> parameters[] = {
        {"preset", "ultrafast"},     {"tune", "psnr"},
        {"chroma", "420"},           {"x265:qp", quantizerText.constData()},
        {"x265:ipratio", "1"},       {"x265:aq-mode", "0"},
        {"x265:psy-rd", "0"},        {"x265:psy-rdoq", "0"},
        {"x265:min-cu-size", "8"},   {"x265:sao", "1"},
        {"x265:bframes", "0"},       {"x265:rc-lookahead", "0"},
        {"x265:frame-threads", "1"},
    };
    // Stops at the first parameter the encoder rejects; check has kept its message.
    for (const auto& [name, value] : parameters) {
        if (!check(heif_encoder_set_parameter_string(encoder, name, value))) {
            return false;
        }
    }
    // libheif's own default searches deeper transform splits than the preset.
    return check(heif_encoder_set_parameter_integer(encoder, "tu-intra-depth", 1));
}

std::optional<QString> writeHeic(std::FILE* file, const QImage& pixels, bool alpha, int quantizer,
                                 const QByteArray& icc, const ExportMetadata& metadata) {
    initializeHeif();
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    std::optional<QString> failure;
    // Keeps only the first error and returns false from then on, so each && chain below stops at
    // the first failure while the cleanup at the end still runs.
    const std::function<bool(const heif_error&)> check = [&](const heif_error& error) {
        if (error.code != heif_error_Ok && !failure) {
            failure = QString::fromUtf8(error.message);
        }
        return !failure;
    };
    if (!check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder))) {
        // Overrides whatever message the lookup gave with a plainer one.
        failure = QStringLiteral("no HEVC encoder is installed");
    } else if (configureEncoder(encoder, quantizer, check) &&
               check(heif_image_create(
                   pixels.width(), pixels.height(), heif_colorspace_RGB,
                   alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image)) &&
               check(heif_image_add_plane(image, heif_channel_interleaved, pixels.width(),
                                          pixels.height(), 8))) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // QImage rows and libheif rows may both be padded, so each row's pixel bytes are copied
        // separately; `pixels` must be RGBA8888 when `alpha` is set, RGB888 otherwise, matching
        // the chroma chosen above.
        const size_t rowBytes = static_cast<size_t>(pixels.width()) * (alpha ? 4 : 3);
        for (int y = 0; y < pixels.height(); ++y) {
            std::memcpy(plane + static_cast<ptrdiff_t>(y) * stride, pixels.constScanLine(y),
                        rowBytes);
        }
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = writeToFile;
        // The profile goes on the image before encoding so the encoded item carries it; Exif and
        // XMP attach to the handle encoding returns, and nothing is written unless every step
        // succeeded.
        if ((icc.isEmpty() ||
             check(heif_image_set_raw_color_profile(image, "prof", icc.constData(),
                                                    static_cast<size_t>(icc.size())))) &&
            check(heif_context_encode_image(context, image, encoder, nullptr, &handle)) &&
            (metadata.exif.isEmpty() ||
             check(heif_context_add_exif_metadata(context, handle, metadata.exif.constData(),
                                                  static_cast<int>(metadata.exif.size())))) &&
            (metadata.xmp.isEmpty() ||
             check(heif_context_add_XMP_metadata(context, handle, metadata.xmp.constData(),
                                                 static_cast<int>(metadata.xmp.size()))))) {
            check(heif_context_write(context, &writer, file));
        }
    }
    // Each pointer is still null when its step was never reached, so only what was made is
    // released.
    if (handle != nullptr) {
        heif_image_handle_release(handle);
    }
    if (image != nullptr) {
        heif_image_release(image);
    }
    if (encoder != nullptr) {
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return failure;
}

// --- Reading a sample back ------------------------------------------------------------

// `write` run into memory; empty when it fails.
QByteArray writtenToMemory(const std::function<std::optional<QString>(std::FILE*)>& write) {
    // open_memstream grows `data` itself; `data` and `size` are valid after flush or close, and
    // the buffer is freed whether or not the write worked.
    char* data = nullptr;
    size_t size = 0;
    std::FILE* stream = ::open_memstream(&data, &size);
    if (stream == nullptr) {
        return {};
    }
    // Counts as written only when the writer reports no failure and the stream flushes.
    const bool written = !write(stream) && std::fflush(stream) == 0;
    std::fclose(stream);
    QByteArray bytes = written ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
    std::free(data);
    return bytes;
}

// No profile and no metadata, so only the pixels are compared; a failed write yields empty bytes,
// which decode to a null image.
QImage jpegRoundTrip(const QImage& sample, int quality) {
    const QByteArray jpeg = writtenToMemory(
        [&](std::FILE* stream) { return writeJpeg(stream, sample, quality, {}, {}); });
    return JpegDecoding::decode(jpeg, std::nullopt).value_or(QImage());
}

// Written without alpha, so `sample` must be Format_RGB888, as sampleOf gives it.
QImage heicRoundTrip(const QImage& sample, int quantizer) {
    const QByteArray heic = writtenToMemory(
        [&](std::FILE* stream) { return writeHeic(stream, sample, false, quantizer, {}, {}); });
    QImage result;
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* decoded = nullptr;
    // The context reads `heic` in place, so the bytes must outlive it; they do, since the context
    // is freed before returning.
    if (!heic.isEmpty() &&
        heif_context_read_from_memory_without_copy(context, heic.constData(),
                                                   static_cast<size_t>(heic.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // copy() takes the pixels out of libheif's plane before `decoded` is released below.
        result =
            QImage(plane, sample.width(), sample.height(), stride, QImage::Format_RGB888).copy();
    }
    if (decoded != nullptr) {
        heif_image_release(decoded);
    }
    if (handle != nullptr) {
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return result;
}

// Maps 0..1 to 0..100 and then raises it to `lowest`: 0.853 gives 85, 0 and negatives give 1, and
// NaN is taken as 1.0, giving 100.
int scaledQuality(double quality, int lowest) {
    const double clamped = std::clamp(std::isnan(quality) ? 1.0 : quality, 0.0, 1.0);
    return std::clamp(static_cast<int>(std::lround(clamped * 100.0)), lowest, 100);
}

}  // namespace

// Returns the uniform type identifier for each type; an empty string for a value outside the enum.
QString typeIdentifier(Type type) {
    switch (type) {
        case Type::jpeg:
            return QStringLiteral("public.jpeg");
        case Type::heic:
            return QStringLiteral("public.heic");
        case Type::png:
            return QStringLiteral("public.png");
    }
    return {};
}

// JPEG and PNG are always writable; HEIC only when libheif finds an HEVC encoder.
bool canWrite(Type type) {
    if (type != Type::heic) {
        return true;
    }
    initializeHeif();
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

namespace {

// The file the codecs write through, which keeps the system's reason for a failed write.
struct Sink {
    // The duplicate descriptor, owned by the stream and closed through closeSink.
    int fd;
    // When set, receives exactly the bytes the system accepted, in order.
    ContentDigest* digest = nullptr;
    // The first errno seen, or EIO for a write that made no progress; 0 while all is well.
    int error = 0;
};

// Loops until every byte is written, retrying interrupted calls: 100 bytes written as 60 then 40
// return 100 and feed the digest 60 then 40 bytes. On failure it returns the count already
// written, or -1 if none, which sets the stream's error flag.
ssize_t writeToSink(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(sink->fd, data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            sink->error = written < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        if (sink->digest != nullptr) {
            sink->digest->add(data + done, static_cast<size_t>(written));
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

int closeSink(void* cookie) {
    auto* sink = static_cast<Sink*>(cookie);
    // An interrupted close is not reported, and an earlier write error is kept as the reason.
    if (::close(sink->fd) != 0 && sink->error == 0 && errno != EINTR) {
        sink->error = errno;
        return -1;
    }
    return 0;
}

}  // namespace

std::optional<QString> write(const QImage& image, int fd, Type type, const Options& options,
                             ContentDigest* digest) {
    if (image.isNull()) {
        return QStringLiteral("there is no image");
    }
    // JPEG has no alpha, so a transparent image loses it there.
    const bool alpha = image.hasAlphaChannel() && type != Type::jpeg;
    // Sixteen-bit output only for PNG, and only from formats of 64 bits a pixel or more.
    const bool sixteenBit = type == Type::png && image.depth() >= 64;
    QByteArray icc = iccProfileOf(image);
    QImage source = image;
    // The PNG statement may swap the profile and may require the pixels to be converted to sRGB
    // first.
    if (type == Type::png) {
        const PngColorProfile::Statement statement =
            PngColorProfile::forProfile(icc, image.colorSpace());
        icc = statement.icc;
        if (statement.convertsToSRgb) {
            // The colour space is Qt's reading of the profile, a matrix and curves, which
            // converts as lcms2 converts it for display.
            source = image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
        }
    }
    // Each layout is what its writer reads: RGB888 for JPEG, RGB888 or RGBA8888 for HEIC,
    // four-channel layouts for PNG.
    QImage pixels;
    if (sixteenBit) {
        pixels = source.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    } else if (type == Type::png) {
        pixels = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    } else {
        pixels = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    }

    // A stream of its own over a copy of the descriptor: closing it leaves the caller's.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return FileSystemError::reasonFor(errno);
    }
    Sink sink{own, digest};
    // Write-only, with no read or seek; `sink` is a local that the stream points at, so it must
    // outlive the fclose below.
    std::FILE* file = ::fopencookie(&sink, "wb", {nullptr, writeToSink, nullptr, closeSink});
    if (file == nullptr) {
        // errno is saved first, since close may change it.
        const int code = errno;
        ::close(own);
        return FileSystemError::reasonFor(code);
    }
    std::optional<QString> failure;
    switch (type) {
        case Type::jpeg:
            failure =
                writeJpeg(file, pixels, scaledQuality(options.quality, 1), icc, options.metadata);
            break;
        case Type::png:
            failure = writePng(file, pixels, sixteenBit, alpha, icc, options.metadata);
            break;
        case Type::heic: {
            // The same scaled quality drives both the JPEG round trips of the search and the
            // quality it aims for.
            const int quality = scaledQuality(options.quality, 1);
            const int quantizer = HeifQuality::quantizerFor(
                pixels, quality,
                {[&](const QImage& sample) { return jpegRoundTrip(sample, quality); },
                 heicRoundTrip});
            failure = writeHeic(file, pixels, alpha, quantizer, icc, options.metadata);
            break;
        }
    }
    // A write the codec did not check (or a buffered one that failed on the flush) leaves
    // the stream's error flag set: a short file must never pass as written.
    if (!failure && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
        failure = FileSystemError::reasonFor(sink.error != 0 ? sink.error : EIO);
    }
    // The stream is always closed, which also closes the duplicate descriptor; a close failure
    // only counts when nothing failed earlier.
    if (std::fclose(file) != 0 && !failure) {
        failure = FileSystemError::reasonFor(sink.error != 0 ? sink.error : EIO);
    }
    // The codecs' own words for a failed write ("Output file write error") say less than
    // the system's reason.
    if (failure && sink.error != 0) {
        failure = FileSystemError::reasonFor(sink.error);
    }
    return failure;
}

}  // namespace sorvela::ImageEncoder
