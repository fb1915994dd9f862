// The XML layer: whatever parses must serialise back to the very same bytes, and a
// document read keeping only some elements as nodes accepts and writes back the same.
#include "FuzzSupport.h"
#include "platform/xml/XmlDocument.h"

namespace {

using namespace sorvela;

// Keeps the elements whose names are of odd length, and of those only every other one.
class SomeElements : public XmlPruning {
public:
    bool keeps(const XmlElement& element) override {
        return element.qualifiedName().size() % 2 == 1 && (kept_++ % 2 == 0);
    }

private:
    int kept_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input = fuzz::bytes(data, size);
    const auto document = XmlDocument::parse(input);
    if (document) {
        fuzz::require(document->serialize() == input);
    }
    SomeElements pruning;
    const auto pruned = XmlDocument::parse(input, pruning);
    fuzz::require(pruned.has_value() == document.has_value());
    if (pruned) {
        fuzz::require(pruned->serialize() == input);
    }
    return 0;
}
