#pragma once

namespace sorvela {

// Picks Qt Multimedia's FFmpeg backend when its plugin is installed, unless the user
// chose a backend with QT_MEDIA_BACKEND. Qt 6.4 otherwise takes GStreamer, which plays
// camera videos only with codec plugins that are often missing. Call before the first
// media player is made.
void chooseMediaBackend();

}  // namespace sorvela
