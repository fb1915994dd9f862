// Our reader of Sigma X3F directories and property lists, which no library reads for us.
#include "FuzzSupport.h"
#include "platform/X3fDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QString path = fuzz::writeScratch("photo.X3F", fuzz::bytes(data, size));
    const auto directory = X3fDirectory::read(path, true);
    if (directory) {
        fuzz::require(directory->width >= 0 && directory->height >= 0);
        fuzz::require(directory->previewJpeg.size() <= qsizetype(size));
        qsizetype characters = 0;
        for (auto it = directory->properties.cbegin(); it != directory->properties.cend(); ++it) {
            characters += it.key().size() + it.value().size();
        }
        // Every text comes out of the property list, which lies within the file.
        fuzz::require(characters <= qsizetype(size));
    }
    return 0;
}
