/*
 * Holds an XML tree that can be edited and written back as it was read. An XmlNodeStore owns every
 * node; parents list their children and children point to their parent by raw pointers, so
 * unlinking a node leaves it alive in the store. Elements resolve namespaces by walking up through
 * their own and their ancestors' xmlns attributes. setAttribute and appendElement add a
 * declaration where a namespace is not yet bound. XmlWriter prints each node from its kept source
 * bytes, quotes and spacing, so only what the setters changed comes out re-encoded.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/xml/XmlEscaping.h"

#include <QSet>

#include <utility>

namespace sorvela {

namespace {

// Splits at the first colon: "a:b:c" has prefix "a" and local name "b:c"; a name without a colon
// has an empty prefix.
QString prefixOf(const QString& qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(u':');
    return colon < 0 ? QString() : qualifiedName.left(colon);
}

QString localNameOf(const QString& qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(u':');
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

// A view into `qualifiedName`, valid only while that string lives unchanged; it lets comparisons
// skip a copy.
QStringView localNameViewOf(const QString& qualifiedName) {
    const qsizetype colon = qualifiedName.indexOf(u':');
    return colon < 0 ? QStringView(qualifiedName) : QStringView(qualifiedName).mid(colon + 1);
}

// The prefix a namespace declaration binds; empty for the default namespace.
QString declaredPrefix(const XmlAttribute& declaration) {
    // "xmlns" alone binds the default namespace; "xmlns:foo" binds its local name "foo".
    return declaration.qualifiedName() == u"xmlns" ? QString() : declaration.localName();
}

}  // namespace

// MARK: - Nodes

XmlElement* XmlNode::asElement() {
    // Elements come from makeElement as XmlElement objects and carry Kind::element, so the
    // downcast matches the real type.
    return kind_ == Kind::element ? static_cast<XmlElement*>(this) : nullptr;
}

const XmlElement* XmlNode::asElement() const {
    return kind_ == Kind::element ? static_cast<const XmlElement*>(this) : nullptr;
}

QString XmlAttribute::prefix() const { return prefixOf(qualifiedName_); }
QString XmlAttribute::localName() const { return localNameOf(qualifiedName_); }
QStringView XmlAttribute::localNameView() const { return localNameViewOf(qualifiedName_); }

// Decided by the name alone, whatever namespace the attribute was given.
bool XmlAttribute::isNamespaceDeclaration() const {
    return qualifiedName_ == u"xmlns" || qualifiedName_.startsWith(u"xmlns:");
}

// The store keeps each node on the heap for its own lifetime, so the returned pointer stays valid
// while nodes_ grows. It sets only the parent link; the caller must add the node to the parent's
// children.
XmlNode* XmlNodeStore::makeNode(XmlNode::Kind kind, XmlElement* parent) {
    nodes_.push_back(std::unique_ptr<XmlNode>(new XmlNode(kind)));
    nodes_.back()->parent_ = parent;
    return nodes_.back().get();
}

XmlElement* XmlNodeStore::makeElement(XmlElement* parent) {
    auto* element = new XmlElement(this);
    nodes_.push_back(std::unique_ptr<XmlNode>(element));
    element->parent_ = parent;
    return element;
}

// MARK: - Elements

QString XmlElement::prefix() const { return prefixOf(qualifiedName_); }
QString XmlElement::localName() const { return localNameOf(qualifiedName_); }
QStringView XmlElement::localNameView() const { return localNameViewOf(qualifiedName_); }

QList<XmlElement*> XmlElement::childElements() const {
    QList<XmlElement*> result;
    for (XmlNode* child : children_) {
        if (XmlElement* element = child->asElement()) {
            result.append(element);
        }
    }
    return result;
}

// Compares namespace URIs, not prefixes: "a:item" and "b:item" both match when a and b are bound
// to the same URI.
QList<XmlElement*> XmlElement::childElements(const QString& namespaceURI,
                                             const QString& localName) const {
    QList<XmlElement*> result;
    for (XmlNode* child : children_) {
        XmlElement* element = child->asElement();
        if (element && element->namespaceURI_ == namespaceURI &&
            element->localNameView() == localName) {
            result.append(element);
        }
    }
    return result;
}

// Depth-first in document order without recursion: children are pushed in reverse so the first
// child is popped next. For root R with children A (holding B) and C, the result is R, A, B, C.
QList<XmlElement*> XmlElement::descendantsAndSelf() const {
    QList<XmlElement*> result;
    std::vector<const XmlElement*> pending{this};
    while (!pending.empty()) {
        const XmlElement* element = pending.back();
        pending.pop_back();
        result.append(const_cast<XmlElement*>(element));
        for (auto child = element->children_.rbegin(); child != element->children_.rend();
             ++child) {
            if (const XmlElement* childElement = (*child)->asElement()) {
                pending.push_back(childElement);
            }
        }
    }
    return result;
}

// Namespace declarations are skipped even when asked for by their own namespace, so this lookup
// never returns an xmlns attribute.
const XmlAttribute* XmlElement::attribute(const QString& namespaceURI,
                                          const QString& localName) const {
    for (const XmlAttribute& attribute : attributes_) {
        if (attribute.namespaceURI_ == namespaceURI && attribute.localNameView() == localName &&
            !attribute.isNamespaceDeclaration()) {
            return &attribute;
        }
    }
    return nullptr;
}

const XmlAttribute* XmlElement::attribute(const QString& name) const {
    return attribute(QString(), name);
}

// Reuses the const lookup; dropping const is sound because this overload is only reached through a
// non-const element.
XmlAttribute* XmlElement::findAttribute(const QString& namespaceURI, const QString& localName) {
    return const_cast<XmlAttribute*>(std::as_const(*this).attribute(namespaceURI, localName));
}

QByteArray XmlElement::newAttributeLeading() const {
    // Follow the element's own layout: attributes one per line stay one per line.
    return attributes_.empty() ? QByteArray(" ") : attributes_.back().leading_;
}

void XmlElement::setAttribute(const QString& namespaceURI, const QString& localName,
                              const QString& value, const QString& preferredPrefix) {
    // An existing attribute keeps its name, prefix, quote and place; only its value is re-escaped
    // for the quote it already uses.
    if (XmlAttribute* existing = findAttribute(namespaceURI, localName)) {
        existing->value_ = value;
        existing->rawValue_ = XmlEscaping::attributeValue(value, existing->quote_);
        return;
    }
    QString qualifiedName = localName;
    if (!namespaceURI.isEmpty()) {
        // A prefix already bound to the URI is reused. Otherwise one no ancestor binds is declared
        // on this element, e.g. "ns1" when "ns" is taken.
        std::optional<QString> prefix = prefixForNamespace(namespaceURI);
        if (!prefix) {
            prefix = unusedPrefix(preferredPrefix.isEmpty() ? QStringLiteral("ns")
                                                            : preferredPrefix);
            declareNamespace(*prefix, namespaceURI);
        }
        qualifiedName = *prefix + u':' + localName;
    }
    XmlAttribute attribute;
    attribute.qualifiedName_ = qualifiedName;
    attribute.namespaceURI_ = namespaceURI;
    attribute.value_ = value;
    // New attributes always take double quotes and copy the spacing before the element's last
    // attribute.
    attribute.rawValue_ = XmlEscaping::attributeValue(value, '"');
    attribute.leading_ = newAttributeLeading();
    attributes_.push_back(std::move(attribute));
}

void XmlElement::setAttribute(const QString& name, const QString& value) {
    setAttribute(QString(), name, value);
}

std::optional<QString> XmlElement::prefixForNamespace(const QString& namespaceURI) const {
    if (namespaceURI == QLatin1String(XmlNamespaces::xml)) {
        return QStringLiteral("xml");
    }
    // The closest declaration of a prefix hides the ones further out.
    QSet<QString> seen;
    for (const XmlElement* element = this; element; element = element->parent()) {
        for (const XmlAttribute& attribute : element->attributes_) {
            if (!attribute.isNamespaceDeclaration()) {
                continue;
            }
            const QString prefix = declaredPrefix(attribute);
            // `seen` holds prefixes met nearer this element, so an outer binding of a prefix that
            // an inner element rebinds to another URI is passed over.
            if (seen.contains(prefix)) {
                continue;
            }
            seen.insert(prefix);
            // The default namespace is never returned, since an unprefixed attribute belongs to no
            // namespace.
            if (!prefix.isEmpty() && attribute.value_ == namespaceURI) {
                return prefix;
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> XmlElement::namespaceForPrefix(const QString& prefix) const {
    if (prefix == u"xml") {
        return QString::fromLatin1(XmlNamespaces::xml);
    }
    for (const XmlElement* element = this; element; element = element->parent()) {
        for (const XmlAttribute& attribute : element->attributes_) {
            if (attribute.isNamespaceDeclaration() && declaredPrefix(attribute) == prefix) {
                return attribute.value_;
            }
        }
    }
    // An unbound empty prefix means no namespace (an empty URI); an unbound other prefix gives
    // none.
    return prefix.isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
}

// Looks only at this element. It returns false and adds nothing when the element already binds the
// prefix to another URI, and true when it binds the same URI or a declaration is added.
bool XmlElement::declareNamespace(const QString& prefix, const QString& namespaceURI) {
    for (const XmlAttribute& attribute : attributes_) {
        if (attribute.isNamespaceDeclaration() && declaredPrefix(attribute) == prefix) {
            return attribute.value_ == namespaceURI;
        }
    }
    XmlAttribute declaration;
    declaration.qualifiedName_ =
        prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
    declaration.namespaceURI_ = QString::fromLatin1(XmlNamespaces::xmlns);
    declaration.value_ = namespaceURI;
    declaration.rawValue_ = XmlEscaping::attributeValue(namespaceURI, '"');
    declaration.leading_ = newAttributeLeading();
    attributes_.push_back(std::move(declaration));
    return true;
}

QString XmlElement::unusedPrefix(const QString& preferred) const {
    // Every prefix bound here, gathered once: a file may declare thousands on the way in,
    // and looking each candidate up along the whole way again would take their square.
    QSet<QString> bound{QStringLiteral("xml"), QString()};
    for (const XmlElement* element = this; element; element = element->parent()) {
        for (const XmlAttribute& attribute : element->attributes_) {
            if (attribute.isNamespaceDeclaration()) {
                bound.insert(declaredPrefix(attribute));
            }
        }
    }
    QString candidate = preferred;
    // Numbers from 1: with "ns" and "ns1" bound, "ns2" comes back; "xml" and the empty prefix are
    // never returned.
    for (int suffix = 1; bound.contains(candidate); ++suffix) {
        candidate = preferred + QString::number(suffix);
    }
    return candidate;
}

// Joins text and CDATA from all descendants in document order, using the same reverse-push walk as
// descendantsAndSelf; other node kinds add nothing.
QString XmlElement::textContent() const {
    QString text;
    std::vector<const XmlNode*> pending(children_.rbegin(), children_.rend());
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        if (const XmlElement* element = node->asElement()) {
            pending.insert(pending.end(), element->children_.rbegin(), element->children_.rend());
        } else if (node->kind() == Kind::text || node->kind() == Kind::cdata) {
            text += node->value();
        }
    }
    return text;
}

// Old children are only unlinked, not freed: the store still owns them, and pointers to them stay
// valid but no longer reach this element.
void XmlElement::setTextContent(const QString& text) {
    for (XmlNode* child : children_) {
        child->parent_ = nullptr;
    }
    children_.clear();
    appendText(text);
}

// The element starts self-closing, so it prints as "<x/>" until it gets children. If the parent
// binds prefix p to V and "p:a" is appended in URI U, xmlns:p="U" is written on the new element.
XmlElement* XmlElement::appendElement(const QString& namespaceURI, const QString& qualifiedName) {
    XmlElement* element = store_->makeElement(this);
    element->qualifiedName_ = qualifiedName;
    element->namespaceURI_ = namespaceURI;
    element->selfClosing_ = true;
    const QString prefix = prefixOf(qualifiedName);
    if (namespaceForPrefix(prefix) != namespaceURI) {
        element->declareNamespace(prefix, namespaceURI);
    }
    children_.push_back(element);
    return element;
}

// value_ keeps the text as given and source_ its escaped form, which is what the writer prints; an
// empty text still adds a node.
void XmlElement::appendText(const QString& text) {
    XmlNode* node = store_->makeNode(Kind::text, this);
    node->value_ = text;
    node->source_ = XmlEscaping::text(text);
    children_.push_back(node);
}

// MARK: - Document

XmlDocument::XmlDocument() : store_(std::make_unique<XmlNodeStore>()) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

// Matches by namespace URI and local name over the whole tree from the root, in document order;
// empty when there is no root element.
QList<XmlElement*> XmlDocument::elements(const QString& namespaceURI,
                                         const QString& localName) const {
    QList<XmlElement*> result;
    if (!root_) {
        return result;
    }
    for (XmlElement* element : root_->descendantsAndSelf()) {
        if (element->namespaceURI() == namespaceURI && element->localNameView() == localName) {
            result.append(element);
        }
    }
    return result;
}

// Prints every node from its source form; only changed parts were re-encoded.
class XmlWriter {
public:
    // Each attribute is rebuilt from its kept leading whitespace, equals part and quote.
    // tagTrailing_ goes before the '>' or '/>' that write() adds.
    static void writeStartTag(const XmlElement& element, QByteArray& out) {
        out += '<';
        out += element.qualifiedName_.toUtf8();
        for (const XmlAttribute& attribute : element.attributes_) {
            out += attribute.leading_;
            out += attribute.qualifiedName_.toUtf8();
            out += attribute.equals_;
            out += attribute.quote_;
            out += attribute.rawValue_;
            out += attribute.quote_;
        }
        out += element.tagTrailing_;
    }

    // endTagTrailing_ is written between the name and the closing '>'.
    static void writeEndTag(const XmlElement& element, QByteArray& out) {
        out += "</";
        out += element.qualifiedName_.toUtf8();
        out += element.endTagTrailing_;
        out += '>';
    }

    // An explicit stack keeps deep nesting from growing the call stack.
    static void write(const XmlNode& top, QByteArray& out) {
        // Each entry is an element and the index of its next child to print.
        std::vector<std::pair<const XmlNode*, size_t>> pending{{&top, 0}};
        while (!pending.empty()) {
            auto& [node, next] = pending.back();
            const XmlElement* element = node->asElement();
            if (!element) {
                // Nodes other than elements print their source_ bytes unchanged.
                out += node->source_;
                pending.pop_back();
                continue;
            }
            if (next == 0) {
                writeStartTag(*element, out);
                // '/>' needs both the flag and no children: after setTextContent("") the element
                // holds an empty text node and prints "<x></x>".
                if (element->children_.empty() && element->selfClosing_) {
                    out += "/>";
                    pending.pop_back();
                    continue;
                }
                out += '>';
            }
            if (next < element->children_.size()) {
                const XmlNode* child = element->children_[next];
                ++next;
                // emplace_back may move the vector's storage, leaving `node` and `next` dangling;
                // the continue binds them again from the new back entry.
                pending.emplace_back(child, 0);
                continue;
            }
            writeEndTag(*element, out);
            pending.pop_back();
        }
    }
};

// The kept byte-order mark comes first, then each top-level node in order.
QByteArray XmlDocument::serialize() const {
    QByteArray out = byteOrderMark_;
    for (const XmlNode* node : children_) {
        XmlWriter::write(*node, out);
    }
    return out;
}

}  // namespace sorvela
