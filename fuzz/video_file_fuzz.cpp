// A video on a card, opened and played by the loupe's player: the container read by
// libavformat through our reader, the pictures weighed, decoded within their bounds and
// converted, the sound decoded. scripts/fuzz runs this one with a time and a memory limit
// per input, so that a file that stalls or exhausts the player counts as a finding.
#include "FuzzSupport.h"
#include "VideoReading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    // The container is told by content; the name only says it is a video.
    fuzz::readVideo(fuzz::writeScratch("clip.mov", fuzz::bytes(data, size)));
    return 0;
}
