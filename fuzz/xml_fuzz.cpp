// The XML layer: whatever parses must serialise back to the very same bytes.
#include "FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView input = fuzz::bytes(data, size);
    if (const auto document = XmlDocument::parse(input)) {
        fuzz::require(document->serialize() == input);
    }
    return 0;
}
