// Writing a rating into a sidecar: a sidecar that is written reads back the rating and
// parses again; one that cannot be used keeps its bytes.
#include "FuzzSupport.h"
#include "platform/xml/XmlDocument.h"
#include "services/XMPService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView input = fuzz::bytes(data, size);
    XMPService::rating(input.toByteArray());
    const QString sidecar = fuzz::writeScratch("sidecar.xmp", input);
    const auto failure = XMPService::shared().setRating(*Rating::fromRawValue(3), sidecar);
    QFile file(sidecar);
    fuzz::require(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    if (failure) {
        fuzz::require(after == input);
    } else {
        fuzz::require(XMPService::rating(after) == Rating::fromRawValue(3));
        fuzz::require(XmlDocument::parse(after).has_value());
    }
    return 0;
}
