#pragma once

// A small namespace-aware XML document that writes back exactly what it read.
//
// Sidecars and presets come from other programs; when we change one value we must not
// disturb anything else (attribute order, prefixes, namespace declarations, quote style,
// `<a/>` versus `<a></a>`, comments, processing instructions, the xpacket wrapper,
// whitespace, character references). Every node therefore keeps its source form and the
// serialiser prints that form; only what was changed through this interface is printed
// anew. Parsing, walking, serialising and destroying are iterative, so a deeply nested
// file cannot exhaust the stack. Input must be UTF-8; a document type declaration,
// entities other than the five predefined ones, undeclared prefixes and any other
// well-formedness error are refused.
//
// Usage:
//
//     QString error;
//     std::optional<XmlDocument> document = XmlDocument::parse(bytes, &error);
//     if (!document) { ... error says why ... }
//     const QString rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
//     for (XmlElement* description : document->elements(rdf, "Description")) {
//         if (const XmlAttribute* a = description->attribute(xmpNamespace, "Rating")) {
//             qDebug() << a->value();
//         }
//     }
//     XmlElement* target = document->elements(rdf, "Description").value(0);
//     target->setAttribute(xmpNamespace, "Rating", "3");  // replaces, or adds with a
//                                                         // prefix bound in scope
//     QByteArray bytes = document->serialize();  // unchanged parts byte for byte
//
// Elements are owned by their document; pointers stay valid as long as the document
// lives (moving the document keeps them valid too).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace sorvela {

class XmlElement;
class XmlDocument;
class XmlNodeStore;

namespace XmlNamespaces {
inline constexpr const char* xml = "http://www.w3.org/XML/1998/namespace";
inline constexpr const char* xmlns = "http://www.w3.org/2000/xmlns/";
}  // namespace XmlNamespaces

class XmlNode {
public:
    // `verbatim`: a run of markup and text kept only as written, standing for what a
    // pruned document (see XmlPruning) does not keep as nodes.
    enum class Kind { element, text, cdata, comment, processingInstruction, verbatim };

    virtual ~XmlNode() = default;
    Kind kind() const { return kind_; }
    // The element holding this node; null for nodes outside the root element.
    XmlElement* parent() const { return parent_; }

    XmlElement* asElement();
    const XmlElement* asElement() const;

    // The character data of a text or CDATA node (references decoded); the content of a
    // comment; the whole inside of a processing instruction. Empty for elements and
    // verbatim runs.
    const QString& value() const { return value_; }

protected:
    explicit XmlNode(Kind kind) : kind_(kind) {}

private:
    friend class XmlDocument;
    friend class XmlElement;
    friend class XmlNodeStore;
    friend class XmlParser;
    friend class XmlWriter;

    Kind kind_;
    XmlElement* parent_ = nullptr;
    QString value_;
    QByteArray source_;  // the node as written, for all but elements
};

class XmlAttribute {
public:
    const QString& qualifiedName() const { return qualifiedName_; }
    QString prefix() const;
    QString localName() const;
    QStringView localNameView() const;
    // Empty for unprefixed attributes; the xmlns namespace for declarations.
    const QString& namespaceURI() const { return namespaceURI_; }
    // The value with references decoded and whitespace normalised as XML reads it.
    const QString& value() const { return value_; }

    // True for "xmlns" and "xmlns:p".
    bool isNamespaceDeclaration() const;

private:
    friend class XmlElement;
    friend class XmlParser;
    friend class XmlWriter;

    QString qualifiedName_;
    QString namespaceURI_;
    QString value_;
    // Source form: whitespace before the name, the "=" with its spaces, the quote, and
    // the value as written.
    QByteArray leading_ = " ";
    QByteArray equals_ = "=";
    char quote_ = '"';
    QByteArray rawValue_;
};

class XmlElement : public XmlNode {
public:
    const QString& qualifiedName() const { return qualifiedName_; }
    QString prefix() const;
    QString localName() const;
    QStringView localNameView() const;
    // The namespace the element's prefix (or the default namespace) is bound to.
    const QString& namespaceURI() const { return namespaceURI_; }

    const std::vector<XmlNode*>& children() const { return children_; }
    QList<XmlElement*> childElements() const;
    // Child elements with this local name in this namespace, in document order.
    QList<XmlElement*> childElements(const QString& namespaceURI, const QString& localName) const;
    // This element and all elements below it, each before its children, in document order.
    QList<XmlElement*> descendantsAndSelf() const;

    const std::vector<XmlAttribute>& attributes() const { return attributes_; }
    const XmlAttribute* attribute(const QString& namespaceURI, const QString& localName) const;
    // Unprefixed attributes (no namespace) by name.
    const XmlAttribute* attribute(const QString& name) const;

    // Replaces the value of the attribute in place when it exists (keeping its quotes and
    // position); otherwise appends it after the existing attributes, with a prefix bound
    // to `namespaceURI` in scope, declaring `preferredPrefix` when none is.
    void setAttribute(const QString& namespaceURI, const QString& localName, const QString& value,
                      const QString& preferredPrefix = QString());
    // An unprefixed attribute.
    void setAttribute(const QString& name, const QString& value);

    // The prefix bound to `namespaceURI` where this element stands (its own declarations,
    // then those of its ancestors, honouring redeclarations); none when unbound.
    std::optional<QString> prefixForNamespace(const QString& namespaceURI) const;
    // The namespace bound to `prefix` here (empty prefix: the default namespace).
    std::optional<QString> namespaceForPrefix(const QString& prefix) const;
    // Appends a declaration of `prefix` (empty: the default namespace) after the
    // attributes. False when this element already declares that prefix otherwise.
    bool declareNamespace(const QString& prefix, const QString& namespaceURI);

    // The character data of all text and CDATA below this element, in document order.
    QString textContent() const;
    // Replaces every child by one text node.
    void setTextContent(const QString& text);

    // Appends a child element `qualifiedName` in `namespaceURI` (declared on the new
    // element when its prefix is not bound to it here). A self-closing element gets an
    // end tag once it has children.
    XmlElement* appendElement(const QString& namespaceURI, const QString& qualifiedName);
    void appendText(const QString& text);

    // Whether the element was written `<a/>`; kept when it has no children.
    bool isSelfClosing() const { return selfClosing_; }

private:
    friend class XmlDocument;
    friend class XmlNodeStore;
    friend class XmlParser;
    friend class XmlWriter;

    explicit XmlElement(XmlNodeStore* store) : XmlNode(Kind::element), store_(store) {}
    XmlAttribute* findAttribute(const QString& namespaceURI, const QString& localName);
    QByteArray newAttributeLeading() const;
    QString unusedPrefix(const QString& preferred) const;

    XmlNodeStore* store_;
    QString qualifiedName_;
    QString namespaceURI_;
    std::vector<XmlAttribute> attributes_;
    std::vector<XmlNode*> children_;
    QByteArray tagTrailing_;     // whitespace before ">" or "/>"
    QByteArray endTagTrailing_;  // whitespace inside the end tag, before ">"
    bool selfClosing_ = false;
};

// Owns every node of one document in a flat list, so that a deep tree is freed without
// recursion and node pointers survive moving the document.
class XmlNodeStore {
public:
    XmlNode* makeNode(XmlNode::Kind kind, XmlElement* parent);
    XmlElement* makeElement(XmlElement* parent);

private:
    friend class XmlParser;

    QByteArray source_;  // the parsed text; unchanged pieces of nodes point into it
    std::vector<std::unique_ptr<XmlNode>> nodes_;
};

// Chooses, as a document is read for an edit of a few of its elements, which elements it
// keeps as nodes. Every node costs many times the text it stands for (an element of four
// bytes, `<a/>`, costs some hundred), so a document read to change one value keeps only
// the elements that value may go to; the rest stands as its text, written back as it was.
class XmlPruning {
public:
    virtual ~XmlPruning() = default;
    // An element's start tag was read; it has its attributes and parent, no children.
    virtual void started(const XmlElement& element) { (void)element; }
    // Whether to keep `element`, whose end was read, with the children kept below it. The
    // root, and an element holding a kept element, are kept whatever this says.
    virtual bool keeps(const XmlElement& element) = 0;
};

class XmlDocument {
public:
    XmlDocument(XmlDocument&&) noexcept;
    XmlDocument& operator=(XmlDocument&&) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument();

    // Parses UTF-8 bytes; none with the reason in `error` when the text is not
    // well-formed, namespace-valid XML within the limits described above.
    static std::optional<XmlDocument> parse(QByteArrayView bytes, QString* error = nullptr);
    // The same, keeping as nodes only the elements `pruning` keeps (and the elements
    // around them): all else, text included, stands in verbatim runs, so the text content
    // of an element may lack what lay below an element not kept. It accepts and refuses
    // exactly what parse() does, and serialises to the same bytes.
    static std::optional<XmlDocument> parse(QByteArrayView bytes, XmlPruning& pruning,
                                            QString* error = nullptr);

    XmlElement* root() const { return root_; }
    // The nodes outside the root element and the root itself, in document order
    // (XML declaration, packet instructions, comments, whitespace).
    const std::vector<XmlNode*>& children() const { return children_; }

    // Every element with this local name in this namespace, each before its children, in
    // document order.
    QList<XmlElement*> elements(const QString& namespaceURI, const QString& localName) const;

    // The document as UTF-8 text: what was read, with the changes made since.
    QByteArray serialize() const;

private:
    friend class XmlElement;
    friend class XmlParser;
    friend class XmlWriter;

    XmlDocument();

    std::unique_ptr<XmlNodeStore> store_;
    std::vector<XmlNode*> children_;
    XmlElement* root_ = nullptr;
    QByteArray byteOrderMark_;
};

}  // namespace sorvela
