#pragma once

#include "platform/video/VideoPlayback.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace sorvela::test {

// What reading a video as the loupe's player does gave.
struct VideoRead {
    bool opened = false;  // its first picture came
    bool failed = false;  // it had no picture to show
    bool ended = false;   // it then played to its end
    VideoPlayback::Facts facts;
    QList<QImage> pictures;  // the first, then those shown while it played
};

enum class PlayedPart { whole, lastSecond };

// Reads `path` with the loupe's playback, as fast as it decodes: its first picture, then
// `played` to its end (the last second: after a seek to it), every picture fitted into
// `shown` device pixels and its sound decoded for a 48 kHz stereo device. Needs no event
// loop; gives up on a playback that neither fails nor ends within a minute of this
// build's pace.
VideoRead readVideo(const QString& path, PlayedPart played = PlayedPart::whole,
                    QSize shown = QSize(320, 240));

}  // namespace sorvela::test
