// Decoding speed: ImageDecoder at each thumbnail size and at full size, per format,
// beside plain libjpeg-turbo decodes of the same JPEG streams as the reference.
#include <benchmark/benchmark.h>

#include "utilities/ImageDecoder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Root of the shared test files. main registers a shared sample only when its file exists, so a
// checkout without this data still runs the generated JPEG cases.
const QString sharedData = QStringLiteral(SORVELA_SHARED_TESTDATA);

// A 6000 × 4000 JPEG with photo-like detail (smooth gradients under fine noise), so
// that entropy decoding costs what it costs on a real photo.
QString generated24MegapixelJpeg(const QTemporaryDir& folder) {
    const QString path = folder.filePath("generated_24mp.jpg");
    QImage image(6000, 4000, QImage::Format_RGB32);
    // A fixed seed gives every run the same noise, so the file and its timings stay comparable
    // from one run to the next.
    QRandomGenerator random(24);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The noise runs from 0 to 23. Each channel's wave runs from 27 to 227, so a pixel
            // ends between 27 and 250.
            const int noise = int(random.bounded(24));
            const int r = int(127 + 100 * std::sin(x / 300.0)) + noise;
            const int g = int(127 + 100 * std::cos(y / 200.0)) + noise;
            const int b = int(127 + 100 * std::sin((x + y) / 500.0)) + noise;
            row[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    // Quality 90, the same that withRestartMarkers uses for its copy of this picture.
    writer.setQuality(90);
    writer.write(image);
    return path;
}

// The same picture written by libjpeg the way Canon cameras write theirs: 4:2:2
// chroma and a restart marker after every MCU row.
QString withRestartMarkers(const QString& plainPath, const QTemporaryDir& folder) {
    const QString path = folder.filePath("generated_24mp_restart.jpg");
    // Packed 3-byte RGB rows match input_components = 3 and JCS_RGB below, so a Qt scanline can be
    // handed straight to the compressor.
    const QImage image = QImage(plainPath).convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the output buffer itself and fills in buffer and size by
    // jpeg_finish_compress; the buffer is released with std::free further down.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults picks its defaults from in_color_space, so it must follow that assignment.
    // The sampling and restart settings must come after it, or it would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // A 2×1 luma factor against the default 1×1 chroma halves chroma horizontally only, which is
    // 4:2:2.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    // With 4:2:2 an MCU row is 8 pixel rows high, so the 4000-row picture gets 500 restart
    // intervals.
    info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines takes non-const rows; it only reads them.
        JSAMPROW row = const_cast<uchar*>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(reinterpret_cast<const char*>(buffer), qint64(size));
    }
    std::free(buffer);
    return path;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array, and main registers no reference for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JPEG preview stored in a RAW file, extracted with exiftool.
QByteArray storedPreview(const QString& path, const char* tag) {
    QProcess exiftool;
    // -b makes exiftool write the tag's binary value as is to standard output, so the output is
    // the preview's JPEG bytes. An absent tag leaves the output empty, and main then skips the
    // reference.
    exiftool.start("exiftool", {"-b", QString("-%1").arg(tag), path});
    exiftool.waitForFinished(30000);
    return exiftool.readAllStandardOutput();
}

// Processor time used by every thread of the process so far: the decoders' helper
// threads count, and a busy machine does not inflate it the way it does elapsed time.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 2 s and 500,000,000 ns give 2500 ms.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void decodeOriginal(benchmark::State& state, const QString& path, std::optional<int> size) {
    // Sampled once around the whole loop and divided by the iteration count, this gives processor
    // time per decode beside the wall time that UseRealTime reports.
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        // size is 256, 512 or 1024 as registered in main, or nullopt for a full-size decode.
        auto image = sorvela::ImageDecoder::decodeOriginal(path, size);
        if (!image) {
            state.SkipWithError("no image");
            return;
        }
        // Using the pixels keeps the compiler from discarding the decode.
        benchmark::DoNotOptimize(image->constBits());
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / double(state.iterations());
}

void embeddedThumbnail(benchmark::State& state, const QString& path) {
    for (auto _ : state) {
        auto image = sorvela::ImageDecoder::embeddedThumbnail(path);
        if (!image) {
            state.SkipWithError("no stored thumbnail");
            return;
        }
        benchmark::DoNotOptimize(image->constBits());
    }
}

// The reference: libjpeg-turbo's own API decoding the whole stream into the same 32-bit
// layout, with the file already in memory, at full size or scaled by `eighths`/8 (the
// floor any JPEG thumbnail pays: every coefficient must still be entropy-decoded).
void plainTurboJpeg(benchmark::State& state, const QByteArray& jpeg, int eighths) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (jpeg.isEmpty() ||
        tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                            &colorspace) != 0) {
        tjDestroy(handle);
        state.SkipWithError("not a JPEG");
        return;
    }
    // Rounds up, so a 6000 × 4000 stream at one eighth gives (6000 + 7) / 8 = 750 by 500, a buffer
    // of 750 × 500 × 4 = 1,500,000 bytes. At eighths = 8 the size stays 6000 × 4000.
    const int outWidth = (width * eighths + 7) / 8;
    const int outHeight = (height * eighths + 7) / 8;
    std::vector<unsigned char> pixels(size_t(outWidth) * outHeight * 4);
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                      static_cast<unsigned long>(jpeg.size()), pixels.data(), outWidth, 0,
                      outHeight, TJPF_BGRX, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / double(state.iterations());
    tjDestroy(handle);
}

// Redrawing a decoded wide-gamut (Display P3) photo into an sRGB display.
void prepareForDisplay(benchmark::State& state, const QString& path) {
    // Decoded once before the loop, so only prepareForDisplay is timed.
    const auto decoded = sorvela::ImageDecoder::decodeOriginal(path);
    if (!decoded) {
        state.SkipWithError("no image");
        return;
    }
    for (auto _ : state) {
        QImage shown = sorvela::ImageDecoder::prepareForDisplay(*decoded);
        benchmark::DoNotOptimize(shown.constBits());
    }
}

struct Sample {
    const char* name;
    QString path;
    // A non-null tag marks a RAW sample. That sample gets no embeddedThumbnail case, and its
    // reference is the preview that exiftool extracts.
    const char* previewTag;  // RAW files: the exiftool tag of the stored preview
};

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);

    // Lives until main returns, so the generated files exist while the registered benchmarks run.
    QTemporaryDir folder;
    const QString generated = generated24MegapixelJpeg(folder);
    const QString generatedWithRestarts = withRestartMarkers(generated, folder);
    std::vector<Sample> samples{{"jpeg_generated_24mp", generated, nullptr},
                                {"jpeg_generated_24mp_restarts", generatedWithRestarts, nullptr}};
    const std::vector<Sample> shared{
        {"jpeg_canon5d3_22mp", sharedData + "/jpeg/camera/canon_eos5dmk3_22mp.jpg", nullptr},
        {"jpeg_samsung_12mp", sharedData + "/jpeg/camera/samsung_s7edge_12mp_gps.jpg", nullptr},
        {"heic_iphonexr_12mp", sharedData + "/heif/apple_iphonexr_orient6_gps.heic", nullptr},
        {"hif_sony_a7siii_12mp", sharedData + "/heif/sony_a7siii.hif", nullptr},
        {"cr3_canon_r6", sharedData + "/raw/canon_eos_r6_pruned.cr3", "PreviewImage"},
        {"crw_canon_d30", sharedData + "/raw/canon_eos_d30_full.crw", "JpgFromRaw"},
        {"dng_canon_6d", sharedData + "/raw/canon_eos_6d_lossy.dng", "PreviewImage"},
    };
    for (const Sample& sample : shared) {
        if (QFile::exists(sample.path)) {
            samples.push_back(sample);
        }
    }

    std::vector<QByteArray> keep;
    keep.reserve(samples.size());
    for (const Sample& sample : samples) {
        const std::string name = sample.name;
        for (const int size : {256, 512, 1024, 0}) {
            // Size 0 stands for a full-size decode and becomes nullopt, giving names such as
            // decodeOriginal/jpeg_generated_24mp/full beside .../256.
            const std::optional<int> maximum = size ? std::optional<int>(size) : std::nullopt;
            benchmark::RegisterBenchmark(
                ("decodeOriginal/" + name + "/" + (size ? std::to_string(size) : "full")).c_str(),
                [path = sample.path, maximum](benchmark::State& state) {
                    decodeOriginal(state, path, maximum);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        if (!sample.previewTag) {
            benchmark::RegisterBenchmark(
                ("embeddedThumbnail/" + name).c_str(),
                [path = sample.path](benchmark::State& state) { embeddedThumbnail(state, path); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        QByteArray reference;
        // A JPEG is its own reference and a RAW file uses its stored preview. HEIF files, and
        // files ending in an uppercase .JPG since endsWith is case-sensitive here, get none.
        if (sample.path.endsWith(".jpg")) {
            reference = readAll(sample.path);
        } else if (sample.previewTag) {
            reference = storedPreview(sample.path, sample.previewTag);
        }
        if (!reference.isEmpty()) {
            keep.push_back(reference);
            benchmark::RegisterBenchmark(
                ("reference_turbojpeg_full/" + name + (sample.previewTag ? "_preview" : ""))
                    .c_str(),
                [jpeg = reference](benchmark::State& state) { plainTurboJpeg(state, jpeg, 8); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            // The one-eighth decode is registered for JPEG files only.
            if (!sample.previewTag) {
                benchmark::RegisterBenchmark(
                    ("reference_turbojpeg_eighth/" + name).c_str(),
                    [jpeg = reference](benchmark::State& state) { plainTurboJpeg(state, jpeg, 1); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    // The iPhone HEIC sample serves as the Display P3 photo; the case is left out when the file is
    // absent.
    const QString p3Photo = sharedData + "/heif/apple_iphonexr_orient6_gps.heic";
    if (QFile::exists(p3Photo)) {
        benchmark::RegisterBenchmark(
            "prepareForDisplay/display_p3_12mp_to_srgb",
            [p3Photo](benchmark::State& state) { prepareForDisplay(state, p3Photo); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Runs every registered case, filtered by any flags that Initialize took.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
