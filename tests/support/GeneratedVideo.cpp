/*
 * Makes video test clips by running ffmpeg, reads back what their pictures show, and patches the
 * sizes that streams and containers declare. Flat, numbered and timed-sound clips are built from
 * ffmpeg's lavfi sources; each batch of clips is started together as separate ffmpeg processes,
 * which then share one deadline. shownNumber reads the binary number a numbered clip's picture
 * draws as bands, and referenceColour decodes a clip's centre sample back to RGB through ffmpeg
 * and ffprobe. makeClipDeclaring and the with… functions overwrite bytes of the same length in
 * place, so that a file states a size other than its pictures' own.
 */
#include "support/GeneratedVideo.h"

#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <vector>

namespace sorvela::test {
namespace {

// The bits a numbered clip's pictures show.
constexpr int numberBits = 10;

// Sets each 16-bit pair `from` found `offset` bytes after a `marker` to `to`, past the
// first `kept`.
QByteArray withSizesAfter(QByteArray file, const QByteArray& marker, qsizetype offset, QSize from,
                          QSize to, bool heightFirst, int kept) {
    // Four big-endian bytes, the height first when heightFirst: 640×480 with heightFirst gives 01
    // E0 02 80.
    const auto pair = [heightFirst](QSize size) {
        QByteArray bytes(4, '\0');
        qToBigEndian<quint16>(quint16(heightFirst ? size.height() : size.width()), bytes.data());
        qToBigEndian<quint16>(quint16(heightFirst ? size.width() : size.height()),
                              bytes.data() + 2);
        return bytes;
    };
    const QByteArray old = pair(from);
    // Searching from at + 1 finds every occurrence, overlapping ones included. Because the
    // replacement has the same length, later offsets stay valid.
    for (qsizetype at = file.indexOf(marker); at >= 0; at = file.indexOf(marker, at + 1)) {
        // kept is counted down only when the pair matches, because && stops early. With kept = 1,
        // the first matching pair is left alone and every later one is replaced.
        if (file.mid(at + offset, 4) == old && kept-- <= 0) {
            file.replace(at + offset, 4, pair(to));
        }
    }
    return file;
}

}  // namespace

QString ffmpegProgram() {
    // Looked up once per process. The result is empty when ffmpeg is not on the search path.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return program;
}

namespace {

// Runs ffmpeg once for each list of arguments, all at once; true when every run ended well.
bool runFfmpegs(const QList<QStringList>& runs) {
    // A negative pid counts as a run that did not start, and it makes the batch fail.
    std::vector<pid_t> children;
    for (const QStringList& arguments : runs) {
        children.push_back(startProgram(QStringList{ffmpegProgram()} + arguments));
    }
    // One deadline covers the whole batch, so each later wait gets only the time that is left,
    // clamped at zero.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled(60'000));
    bool ranWell = true;
    for (const pid_t child : children) {
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        const std::optional<ChildEnd> end = child < 0 ? std::nullopt : waitForChild(child, left);
        // waitForChild is called before ranWell is tested, so every child is waited for even after
        // an earlier one has failed.
        ranWell = end && end->exitCode == 0 && ranWell;
    }
    return ranWell;
}

}  // namespace

bool runFfmpeg(const QStringList& arguments) {
    // Adds ffmpeg's quiet, no-stdin and overwrite flags, and runs it as a batch of one.
    return runFfmpegs({QStringList{"-v", "error", "-nostdin", "-y"} + arguments});
}

namespace {

// ffmpeg's arguments for making `clip` at `path`.
QStringList flatClipArguments(const QString& path, const FlatClip& clip) {
    // Pictures are made at 10 per second, so 25 frames last 2.5 seconds.
    const QString seconds = QString::number(clip.frames / 10.0);
    const auto flat = [&](const QString& colour, double length) {
        return QStringLiteral("color=%1:s=%2x%3:r=10:d=%4")
            .arg(colour)
            .arg(clip.size.width())
            .arg(clip.size.height())
            .arg(length);
    };
    // With a later colour, each colour fills half the clip and the two are concatenated: 20 frames
    // give one second of each.
    const QString pictures = clip.laterColour.isEmpty()
                                 ? flat(clip.colour, clip.frames / 10.0)
                                 : QStringLiteral("%1 [first]; %2 [later]; [first] [later] concat")
                                       .arg(flat(clip.colour, clip.frames / 20.0),
                                            flat(clip.laterColour, clip.frames / 20.0));
    QStringList arguments{"-f", "lavfi", "-i", pictures};
    if (clip.sound) {
        // A 1 kHz tone lasting as long as the pictures, mixed down to one channel below.
        arguments += {"-f", "lavfi", "-i", "sine=f=1000:r=44100:d=" + seconds};
    }
    // The colour made as RGB, then turned into YCbCr by the matrix given; the pictures
    // carry the matrix and range to the encoder, which states them in its stream.
    QString filters = QStringLiteral(
                          "format=rgb24,scale=out_color_matrix=%1:out_range=%2:"
                          "flags=accurate_rnd+full_chroma_int,format=%3")
                          .arg(clip.matrix, clip.range, clip.pixelFormat);
    if (clip.tagged) {
        // bt601 is stated as smpte170m, and other matrices under their own name, in both the
        // frames' parameters and the encoder's flags.
        const QString tag = clip.matrix == "bt601" ? "smpte170m" : clip.matrix;
        filters += QStringLiteral(",setparams=range=%1:colorspace=%2").arg(clip.range, tag);
        arguments += {"-colorspace", tag, "-color_range", clip.range};
    }
    arguments += {"-vf", filters};
    // The encoder and its options, as the clip gives them.
    arguments += clip.coding;
    if (clip.sound) {
        arguments += {"-c:a", clip.soundCodec, "-ac", "1"};
    }
    return QStringList{"-v", "error", "-nostdin", "-y"} + arguments + QStringList{path};
}

}  // namespace

bool makeFlatClip(const QString& path, const FlatClip& clip) {
    return makeFlatClips({{path, clip}});
}

bool makeFlatClips(const QList<std::pair<QString, FlatClip>>& clips) {
    QList<QStringList> runs;
    for (const auto& [path, clip] : clips) {
        runs.append(flatClipArguments(path, clip));
    }
    return runFfmpegs(runs);
}

bool makeNumberedClips(const QList<std::pair<QString, NumberedClip>>& clips) {
    QList<QStringList> runs;
    for (const auto& [path, clip] : clips) {
        // geq draws numberBits vertical bands: band k is bright (235) when bit k of frame number N
        // is set and dark (16) otherwise, on neutral chroma. Frame 5 lights bands 0 and 2.
        const QString pictures =
            QStringLiteral(
                "nullsrc=s=%1x%2:r=%3:d=%4,format=yuv420p,"
                "geq=lum='if(mod(floor(N/pow(2,floor(X*%5/W))),2),235,16)':cb=128:cr=128")
                .arg(clip.size.width())
                .arg(clip.size.height())
                .arg(clip.rate)
                .arg(clip.seconds)
                .arg(numberBits);
        const QString interval = QString::number(clip.keyInterval);
        // -g and -keyint_min equal, with scene-cut detection off, so key frames come exactly every
        // keyInterval frames.
        runs.append({"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", pictures, "-c:v",
                     "libx264", "-g", interval, "-keyint_min", interval, "-sc_threshold", "0",
                     path});
    }
    return runFfmpegs(runs);
}

bool makeTimedSoundClip(const QString& path) {
    // Two channels, each rising linearly as t / timedSoundRampSeconds, over 30 seconds at 48 kHz.
    const QString sound =
        QStringLiteral("aevalsrc=exprs=t/%1|t/%1:s=48000:d=30").arg(timedSoundRampSeconds);
    return runFfmpeg({"-f", "lavfi", "-i", "color=c=0x336699:s=160x90:r=30:d=30", "-f", "lavfi",
                      "-i", sound, "-c:v", "libx264", "-g", "250", "-keyint_min", "250",
                      "-sc_threshold", "0", "-c:a", "pcm_s16le", path});
}

std::optional<int> shownNumber(const QImage& picture) {
    if (picture.isNull()) {
        return std::nullopt;
    }
    int number = 0;
    for (int bit = 0; bit < numberBits; ++bit) {
        // Samples the middle of each band at half height: for a width of 200, bit 0 is read at x =
        // 10 and bit 1 at x = 30.
        const int x = (2 * bit + 1) * picture.width() / (2 * numberBits);
        const int level = qGray(picture.pixel(x, picture.height() / 2));
        // A grey between the two levels is neither bit, so the picture is taken as not showing a
        // number.
        if (level > 96 && level < 160) {
            return std::nullopt;
        }
        number |= level >= 160 ? 1 << bit : 0;
    }
    return number;
}

std::optional<QColor> referenceColour(const QString& path, const QString& matrix,
                                      const QString& range) {
    QProcess process;
    // Its samples as they are, at 16 bits, not moved into another range.
    const QString samples =
        QStringLiteral("scale=in_range=%1:out_range=%1,format=yuv444p16le").arg(range);
    process.start(ffmpegProgram(), {"-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-vf",
                                    samples, "-f", "rawvideo", "-"});
    if (!process.waitForFinished(scaled(60'000)) || process.exitCode() != 0) {
        return std::nullopt;
    }
    const QByteArray planes = process.readAllStandardOutput();
    // The size comes from the ffprobe beside ffmpeg, printed as "WxH".
    const QSize size = [&] {
        QProcess probe;
        probe.start(QFileInfo(ffmpegProgram()).dir().filePath("ffprobe"),
                    {"-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height",
                     "-of", "csv=p=0:s=x", path});
        probe.waitForFinished(scaled(60'000));
        // A transport stream's program lists its stream again: the first line says.
        const QList<QByteArray> sides =
            probe.readAllStandardOutput().trimmed().split('\n').value(0).split('x');
        return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
    }();
    const qsizetype pixels = qsizetype(size.width()) * size.height();
    // yuv444p16le holds three full planes of two bytes each, so a frame needs six bytes per pixel.
    // Shorter output gives no colour.
    if (pixels <= 0 || planes.size() < pixels * 6) {
        return std::nullopt;
    }
    // The centre pixel's index within a plane. sample reads that pixel's little-endian 16-bit
    // value in a plane, scaled to 0…1.
    const qsizetype centre = qsizetype(size.height() / 2) * size.width() + size.width() / 2;
    const auto sample = [&](int plane) {
        return qFromLittleEndian<quint16>(planes.constData() + 2 * (plane * pixels + centre)) /
               65535.0;
    };
    const bool full = range == "pc";
    // Limited range maps luma 16…235 to 0…1, and chroma around 128 over a span of 224.
    const double luma = full ? sample(0) : (sample(0) * 255 - 16) / 219;
    const double blue = full ? sample(1) - 128 / 255.0 : (sample(1) * 255 - 128) / 224;
    const double red = full ? sample(2) - 128 / 255.0 : (sample(2) * 255 - 128) / 224;
    // BT.709 coefficients for "bt709", and BT.601's for any other matrix.
    const double kr = matrix == "bt709" ? 0.2126 : 0.299;
    const double kb = matrix == "bt709" ? 0.0722 : 0.114;
    // Inverts Y = kr·R + kg·G + kb·B, with Cr = (R − Y) / (2(1 − kr)) and likewise for Cb. Grey
    // has no chroma, so r = g = b = luma.
    const double r = luma + 2 * (1 - kr) * red;
    const double b = luma + 2 * (1 - kb) * blue;
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    const auto level = [](double value) { return std::clamp(qRound(value * 255), 0, 255); };
    return QColor(level(r), level(g), level(b));
}

bool makeClipDeclaring(const QString& path, VideoCoding coding, const FlatClip& clip,
                       QSize declared, int reordered) {
    // The directory and its files are removed when this function returns, after ffmpeg has copied
    // the rewritten stream.
    const QTemporaryDir work;
    const QString format = coding == VideoCoding::h264 ? "h264" : "hevc";
    const QString stream = work.filePath("stream." + format);
    if (!makeFlatClip(stream, clip)) {
        return false;
    }
    const QString rewritten = work.filePath("declaring." + format);
    // Every sequence parameter set is made to declare `declared`. With reordered above 0, it is
    // also given that reorder depth.
    writeFile(rewritten, annexBRewriting(readFile(stream), coding, [&](const QByteArray& unit) {
                  const QByteArray sized = coding == VideoCoding::h264
                                               ? h264SequenceParameterSetDeclaring(unit, declared)
                                               : hevcSequenceParameterSetDeclaring(unit, declared);
                  return reordered > 0 ? hevcSequenceParameterSetReordering(sized, reordered)
                                       : sized;
              }));
    // ffmpeg decodes a little of a stream to learn its format: it is kept from decoding
    // the pictures declared.
    return runFfmpeg({"-max_pixels", "4096", "-f", format, "-r", "10", "-i", rewritten, "-c",
                      "copy", "-tag:v", coding == VideoCoding::h264 ? "avc1" : "hvc1", path});
}

QByteArray withContainerStating(QByteArray mp4, QSize size) {
    // The box size is the four bytes before "tkhd". The box's last eight bytes are the width and
    // height in 16.16 fixed point, so 640 is written as 0x02800000.
    const qsizetype header = mp4.indexOf("tkhd");
    if (header >= 4) {
        const qsizetype end = header - 4 + qFromBigEndian<quint32>(mp4.constData() + header - 4);
        qToBigEndian<quint32>(quint32(size.width()) << 16, mp4.data() + end - 8);
        qToBigEndian<quint32>(quint32(size.height()) << 16, mp4.data() + end - 4);
    }
    const qsizetype description = mp4.indexOf("stsd");
    // Only the first avc1 or hvc1 entry after the first "stsd" is changed.
    for (const char* type : {"avc1", "hvc1"}) {
        const qsizetype entry = description >= 0 ? mp4.indexOf(type, description) : -1;
        if (entry >= 0) {
            // After the reserved bytes, the data reference and the pre-defined fields.
            qToBigEndian<quint16>(quint16(size.width()), mp4.data() + entry + 28);
            qToBigEndian<quint16>(quint16(size.height()), mp4.data() + entry + 30);
        }
    }
    return mp4;
}

QByteArray withJpegFramesDeclaring(QByteArray file, QSize from, QSize to, int kept) {
    // The start of frame, its length and precision, then the height and the width.
    return withSizesAfter(std::move(file), QByteArray("\xFF\xC0", 2), 5, from, to, true, kept);
}

QByteArray withProResFramesDeclaring(QByteArray file, QSize from, QSize to, int kept) {
    // The frame header's size, version and creator, then the width and the height.
    return withSizesAfter(std::move(file), "icpf", 12, from, to, false, kept);
}

}  // namespace sorvela::test
