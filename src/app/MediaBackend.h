#pragma once

namespace sorvela {

// Picks Qt Multimedia's FFmpeg backend, through which videos' sound is played, when its
// plugin is installed, unless the user chose a backend with QT_MEDIA_BACKEND. Call before
// the sound device is first looked up.
void chooseMediaBackend();

}  // namespace sorvela
