// Writing a rating into a sidecar: a sidecar that is written reads back the rating and
// parses again; one that cannot be used keeps its bytes. The rating read as the file
// streams past is the one its parsed document holds.
#include "FuzzSupport.h"
#include "platform/xml/XmlDocument.h"
#include "services/XMPService.h"

namespace {

using namespace sorvela;

// The rating text as the whole document gives it: the first description, each before its
// children, with the rating as an attribute, or else as a child element.
std::optional<QString> ratingInDocument(const XmlDocument& document) {
    const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    const QString xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
    const QString rating = QStringLiteral("Rating");
    for (const XmlElement* description : document.elements(rdf, QStringLiteral("Description"))) {
        if (const XmlAttribute* attribute = description->attribute(xmp, rating)) {
            return attribute->value();
        }
        const QList<XmlElement*> children = description->childElements(xmp, rating);
        if (!children.isEmpty()) {
            return children.first()->textContent();
        }
    }
    return std::nullopt;
}

// The rating read as the file streams past must be the one its document holds: the same
// as that of a packet whose one description carries the document's rating text.
void requireSameRating(const QByteArray& bytes) {
    const std::optional<Rating> streamed = XMPService::rating(bytes);
    const std::optional<XmlDocument> document = XmlDocument::parse(bytes);
    const std::optional<QString> text = document ? ratingInDocument(*document) : std::nullopt;
    if (!text) {
        fuzz::require(!streamed);
        return;
    }
    std::optional<XmlDocument> packet = XmlDocument::parse(
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description/></rdf:RDF>");
    packet->root()->childElements().first()->setAttribute(
        QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("Rating"), *text,
        QStringLiteral("xmp"));
    fuzz::require(XMPService::rating(packet->serialize()) == streamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input = fuzz::bytes(data, size);
    requireSameRating(input.toByteArray());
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
