// Camera Raw and Lightroom presets saved as XMP.
#include "FuzzSupport.h"
#include "utilities/XMPPresetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    XMPPresetReader::readBytes(fuzz::bytes(data, size), QStringLiteral("fuzz.xmp"));
    return 0;
}
