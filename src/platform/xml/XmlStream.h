#pragma once

// Reads an XML document as it goes, keeping none of it: for a reader that wants a few
// values out of a large file (a rating out of a sidecar), where a whole XmlDocument would
// hold many times the file's size. It accepts and refuses exactly what XmlDocument::parse
// does, and hands the handler the same elements, attributes and text in document order.
//
// Usage:
//
//     class Titles : public XmlStreamHandler { ... };
//     Titles titles;
//     if (!XmlStream::read(bytes, titles)) { ... not well-formed: ignore what was seen ... }

#include <QByteArrayView>
#include <QString>

namespace sorvela {

class XmlElement;

class XmlStreamHandler {
public:
    virtual ~XmlStreamHandler() = default;
    // An element's start tag, its attributes and namespaces resolved. The element lives
    // only for the call; it has no parent and no children.
    virtual void startElement(const XmlElement& element) = 0;
    // The end of the element started last and not yet ended (also for `<a/>`).
    virtual void endElement() = 0;
    // Character data of text and CDATA sections inside the root element, references
    // decoded; a run of text may come in several pieces.
    virtual void characters(const QString& text) = 0;
};

namespace XmlStream {

// Reads UTF-8 bytes through `handler`; false with the reason in `error` when the text is
// not a document XmlDocument::parse would accept. The handler may have been called before
// the fault was found.
bool read(QByteArrayView bytes, XmlStreamHandler& handler, QString* error = nullptr);

}  // namespace XmlStream

}  // namespace sorvela
