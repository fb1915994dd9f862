// Our reader of a video track's display matrix.
#include "FuzzSupport.h"
#include "platform/VideoRotation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QString path = fuzz::writeScratch("clip.mov", fuzz::bytes(data, size));
    const int degrees = videoRotation(path);
    fuzz::require(degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270);
    return 0;
}
