// The size of a RAW file's main image, judged from the directories exiv2 reads.
#include "FuzzSupport.h"
#include "platform/Exiv2StillImage.h"
#include "platform/ImageProperties.h"
#include "platform/RawImageSize.h"

#include <exiv2/exiv2.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    ImageProperties::initialize();
    const QString path = fuzz::writeScratch("photo.NEF", fuzz::bytes(data, size));
    try {
        Exiv2::Image::AutoPtr image = openExiv2StillImage(path);
        if (image.get() == nullptr) {
            return 0;
        }
        image->readMetadata();
        if (const auto found = RawImageSize::of(*image)) {
            fuzz::require(RawImageSize::isPlausible(*found));
        }
    } catch (...) {
        // exiv2 refusing a damaged file is no finding.
    }
    return 0;
}
