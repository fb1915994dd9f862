#pragma once

#include "support/ParameterSets.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace sorvela::test {

// Debian's ffmpeg, which makes the test clips; empty when it is not installed.
QString ffmpegProgram();
#define SORVELA_REQUIRE_FFMPEG()                                                   \
    do {                                                                           \
        if (::sorvela::test::ffmpegProgram().isEmpty()) {                          \
            GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)"; \
        }                                                                          \
    } while (0)

// Runs ffmpeg quietly, overwriting its output, with `arguments`; false when it fails.
bool runFfmpeg(const QStringList& arguments);

// A clip of one flat colour (or two, one after the other), 10 frames a second.
struct FlatClip {
    QSize size{320, 240};
    int frames = 5;
    // ffmpeg's options for the video stream (codec, profile) and its pixel format.
    QStringList coding;
    QString pixelFormat = QStringLiteral("yuv420p");
    // How its RGB is turned into YCbCr ("bt709", "bt601", "bt2020"), and the range
    // ("tv", "pc"): its stream says so, unless `tagged` is false.
    QString matrix = QStringLiteral("bt709");
    QString range = QStringLiteral("tv");
    bool tagged = true;
    QString colour = QStringLiteral("0x336699");
    QString laterColour;  // of its second half, when it has one
    bool sound = false;   // a 1 kHz tone, 44.1 kHz mono
    QString soundCodec = QStringLiteral("aac");
};
bool makeFlatClip(const QString& path, const FlatClip& clip);
// Each clip at its path, made at once.
bool makeFlatClips(const QList<std::pair<QString, FlatClip>>& clips);

// A clip in H.264 whose every picture shows its own number, counted from 0, in binary:
// ten columns, the lowest bit on the left, light for a one and dark for a zero, wide
// enough to be read after lossy coding and scaling. Key pictures come `keyInterval`
// pictures apart and nowhere else.
struct NumberedClip {
    QSize size{160, 90};
    int rate = 25;
    int seconds = 12;
    int keyInterval = 50;
};
// Each clip at its path (the container by its extension), made at once.
bool makeNumberedClips(const QList<std::pair<QString, NumberedClip>>& clips);
// The number a picture of such a clip shows; none when a column is neither light nor dark.
std::optional<int> shownNumber(const QImage& picture);

// A 30 s clip (QuickTime, H.264 and 16-bit PCM) whose key pictures are 250 pictures (8⅓ s)
// apart, as a camera's encoder spaces them, and whose sound tells its own time: both
// channels, at 48 kHz, rise from silence at 0 s by full scale every `timedSoundRampSeconds`.
inline constexpr double timedSoundRampSeconds = 32;
bool makeTimedSoundClip(const QString& path);

// The colour at the centre of the first picture of `path` as ffmpeg's own decoder gives
// its samples, turned into RGB by `matrix` ("bt601", "bt709") at `range` ("tv", "pc"):
// what a player shows who converts it as the clip says. None when ffmpeg cannot decode it.
std::optional<QColor> referenceColour(const QString& path, const QString& matrix,
                                      const QString& range);

// An H.264 or HEVC clip (an MP4 file) coded by `clip`, whose sequence parameter sets
// declare pictures of `declared`: the size its decoder allocates, and the size the file's
// boxes state, whatever its coded data holds. An HEVC one's may also ask its decoder to
// hold and reorder `reordered` pictures.
bool makeClipDeclaring(const QString& path, VideoCoding coding, const FlatClip& clip,
                       QSize declared, int reordered = 0);

// `mp4` with its video track's header and sample description stating `size` instead.
QByteArray withContainerStating(QByteArray mp4, QSize size);
// `file` with every picture of `from` but the first `kept` declaring `to`: JPEG frame
// headers (Motion JPEG) or ProRes frame headers.
QByteArray withJpegFramesDeclaring(QByteArray file, QSize from, QSize to, int kept = 0);
QByteArray withProResFramesDeclaring(QByteArray file, QSize from, QSize to, int kept = 0);

}  // namespace sorvela::test
