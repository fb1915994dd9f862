/*
 * Reads XML bytes in one forward pass, either building an XmlDocument, optionally pruned, or
 * handing events to an XmlStreamHandler. read() checks the whole text, skips a byte order mark and
 * then alternates markup() and characterData() to the end; markup() hands each construct to its
 * own reader. A start tag binds its namespace declarations in bindings_ and pushes an OpenTag; the
 * matching end tag checks the name, finishes the element and undoes those bindings through
 * closeScope(). The source pieces kept by nodes are unowned slices of the document's own copy of
 * the text. Every error sets error_, usually with a byte offset, and unwinds by returning false.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/xml/XmlCharacters.h"
#include "platform/xml/XmlStream.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <type_traits>
#include <utility>

namespace sorvela {


// Reads a document in one forward pass with an explicit stack of open elements, either
// into an XmlDocument or, keeping nothing, through an XmlStreamHandler.
class XmlParser {
public:
    explicit XmlParser(QByteArrayView bytes, XmlPruning* pruning = nullptr)
        : bytes_(bytes), pruning_(pruning) {}

    std::optional<XmlDocument> parse(QString* error) {
        XmlDocument document;
        document_ = &document;
        // Source pieces are views into the document's own copy of the text: one
        // allocation instead of one per attribute and text run.
        document.store_->source_ = bytes_.toByteArray();
        // read() must walk the store's copy rather than bytes_, because slice() borrows memory
        // through fromRawData; the copy lives as long as the document's store.
        if (!read(document.store_->source_)) {
            fail(error);
            return std::nullopt;
        }
        return document;
    }

    bool stream(XmlStreamHandler& handler, QString* error) {
        handler_ = &handler;
        // A stream keeps nothing after the call, so it reads the caller's bytes directly; on
        // failure fail() copies error_ out and the result is false.
        return read(bytes_) || fail(error);
    }

private:
    bool read(QByteArrayView text) {
        data_ = text.data();
        size_ = text.size();
        // The whole input is checked before any markup is read; on refusal isXmlText leaves its
        // reason in error_.
        if (!XmlCharacters::isXmlText(QByteArrayView(data_, size_), &error_)) {
            return false;
        }
        if (size_ >= 3 && QByteArrayView(data_, 3) == "\xEF\xBB\xBF") {
            if (document_) {
                // Kept apart so that the serialiser can write it back; a stream simply skips it.
                document_->byteOrderMark_ = slice(0, 3);
            }
            pos_ = 3;
        }
        // The first position after any byte order mark; processingInstruction() accepts an XML
        // declaration only here.
        const qsizetype contentStart = pos_;
        // The `xml` prefix is bound from the start, so `xml:lang` resolves without a declaration.
        // The parser keeps this state across calls, which is why each entry point below makes a
        // fresh one.
        bindings_.insert(QStringLiteral("xml"), {QString::fromLatin1(XmlNamespaces::xml)});
        while (pos_ < size_) {
            // Anything not starting with "<" is character data up to the next "<".
            const bool ok = at("<") ? markup(contentStart) : characterData();
            if (!ok) {
                return false;
            }
        }
        if (!open_.empty()) {
            error_ = QStringLiteral("element <%1> is not closed").arg(
                XmlCharacters::text(openName(open_.back())));
            return false;
        }
        // Input holding only whitespace, comments or processing instructions ends here.
        if (!hasRoot_) {
            error_ = QStringLiteral("no root element");
            return false;
        }
        return true;
    }

    bool fail(QString* error) {
        if (error) {
            *error = error_;
        }
        return false;
    }

    bool failWith(const QString& message) {
        // pos_ is where reading stopped, so "<!--x" reports "unterminated comment at byte 4", just
        // past "<!--".
        error_ = QStringLiteral("%1 at byte %2").arg(message).arg(pos_);
        return false;
    }

    bool at(const char* literal) const {
        return QByteArrayView(data_ + pos_, size_ - pos_).startsWith(literal);
    }

    QByteArray slice(qsizetype start, qsizetype length) const {
        // No copy: the result is valid only while the buffer behind data_ is.
        return QByteArray::fromRawData(data_ + start, length);
    }

    QByteArray takeSpaces() {
        const qsizetype start = pos_;
        while (pos_ < size_ && XmlCharacters::isSpace(data_[pos_])) {
            ++pos_;
        }
        return slice(start, pos_ - start);
    }

    // Where the name that begins at `start` ends (`start` itself when none begins there).
    qsizetype nameEnd(qsizetype start) const {
        qsizetype end = start;
        // Bytes are passed as unsigned so that those of multi-byte UTF-8 sequences are not
        // negative.
        if (end < size_ && XmlCharacters::isNameStart(static_cast<unsigned char>(data_[end]))) {
            ++end;
            while (end < size_ && XmlCharacters::isNameChar(static_cast<unsigned char>(data_[end]))) {
                ++end;
            }
        }
        return end;
    }

    QByteArray takeName() {
        const qsizetype start = pos_;
        pos_ = nameEnd(start);
        return slice(start, pos_ - start);
    }

    // The offset of `terminator` at or after the current position, or -1.
    qsizetype find(const char* terminator) const {
        // Searches from the current position to the end of the whole input, not just the current
        // construct.
        return QByteArrayView(data_, size_).indexOf(QByteArrayView(terminator), pos_);
    }

    // An element's start tag as the stack of open elements keeps it: where its name
    // begins, and how many namespace declarations it made. Nothing more, so that a deeply
    // nested file read as a stream costs little more than its size.
    struct OpenTag {
        qsizetype nameStart;
        qsizetype declarations;
    };

    // The name is found again from its start offset, so an OpenTag need not hold a copy of it.
    QByteArrayView openName(const OpenTag& tag) const {
        return QByteArrayView(data_ + tag.nameStart, nameEnd(tag.nameStart) - tag.nameStart);
    }

    XmlElement* currentElement() const {
        return openElements_.empty() ? nullptr : openElements_.back();
    }

    void appendNode(XmlNode* node) {
        // With no element open the node lies outside the root and belongs to the document.
        if (XmlElement* parent = currentElement()) {
            parent->children_.push_back(node);
        } else {
            document_->children_.push_back(node);
        }
    }

    // A node from `start` to the current position; a stream hands on the character data
    // of text and CDATA and passes over the rest.
    void addNode(XmlNode::Kind kind, qsizetype start, QString value) {
        if (handler_) {
            // Whitespace outside the root, comments and processing instructions reach no handler.
            if ((kind == XmlNode::Kind::text || kind == XmlNode::Kind::cdata) && !open_.empty()) {
                handler_->characters(value);
            }
            return;
        }
        // In a pruned document every node other than an element, text included, becomes part of a
        // verbatim run.
        if (pruning_) {
            appendVerbatim(start);
            return;
        }
        XmlNode* node = document_->store_->makeNode(kind, currentElement());
        node->source_ = slice(start, pos_ - start);
        node->value_ = std::move(value);
        appendNode(node);
    }

    // Adds the text from `start` to the current position to the verbatim run it follows,
    // or starts one.
    void appendVerbatim(qsizetype start) {
        std::vector<XmlNode*>& siblings =
            currentElement() ? currentElement()->children_ : document_->children_;
        XmlNode* last = siblings.empty() ? nullptr : siblings.back();
        // Merged only when the last sibling is a verbatim run ending exactly where the new piece
        // begins; a run over bytes 10–20 followed by text over 20–25 becomes one run over 10–25.
        if (last && last->kind_ == XmlNode::Kind::verbatim &&
            last->source_.constData() + last->source_.size() == data_ + start) {
            const qsizetype runStart = last->source_.constData() - data_;
            last->source_ = slice(runStart, pos_ - runStart);
            return;
        }
        XmlNode* node = document_->store_->makeNode(XmlNode::Kind::verbatim, currentElement());
        node->source_ = slice(start, pos_ - start);
        siblings.push_back(node);
    }

    // The element whose tag began at `start` has ended; a pruned document keeps it only
    // as text unless it is needed. Its nodes are the last the store made (it holds no
    // element, only verbatim runs) and it is the last child of its parent.
    void finishElement(XmlElement* element, qsizetype start) {
        // The root is always kept.
        if (!pruning_ || element == document_->root_) {
            return;
        }
        for (const XmlNode* child : element->children_) {
            // A child element still present was itself kept, so this one must stay to hold it.
            if (child->kind_ == XmlNode::Kind::element) {
                return;
            }
        }
        if (pruning_->keeps(*element)) {
            return;
        }
        auto& nodes = document_->store_->nodes_;
        // The store makes nodes in reading order, so everything after this element in nodes_ was
        // made inside it; popping back to it frees its whole subtree.
        while (nodes.back().get() != element) {
            nodes.pop_back();
        }
        nodes.pop_back();
        (currentElement() ? currentElement()->children_ : document_->children_).pop_back();
        // `start` is the "<" of the start tag, so the run covers the whole element and joins a run
        // just before it.
        appendVerbatim(start);
    }

    bool markup(qsizetype contentStart) {
        const qsizetype start = pos_;
        if (at("<!--")) {
            pos_ += 4;
            const qsizetype end = find("-->");
            if (end < 0) {
                return failWith(QStringLiteral("unterminated comment"));
            }
            const QByteArray content(data_ + pos_, end - pos_);
            pos_ = end + 3;
            // Any "-->" after "<!--" ends the comment; its content is stored without the
            // delimiters.
            addNode(XmlNode::Kind::comment, start, XmlCharacters::text(content));
            return true;
        }
        if (at("<![CDATA[")) {
            // CDATA may only stand inside the root element.
            if (open_.empty()) {
                return failWith(QStringLiteral("CDATA outside the root element"));
            }
            pos_ += 9;
            const qsizetype end = find("]]>");
            if (end < 0) {
                return failWith(QStringLiteral("unterminated CDATA section"));
            }
            const QByteArray content(data_ + pos_, end - pos_);
            pos_ = end + 3;
            // Line ends are normalised as in text, so the value holds LF where the source had CR
            // or CRLF; the source form keeps the original bytes.
            addNode(XmlNode::Kind::cdata, start, XmlCharacters::text(normalizedLineEnds(content)));
            return true;
        }
        // Any "<!" that is not a comment or CDATA ends up here, a DOCTYPE included.
        if (at("<!")) {
            // Document type declarations can define entities that expand without bound;
            // nothing we read needs one.
            return failWith(QStringLiteral("document type declarations are not accepted"));
        }
        if (at("<?")) {
            return processingInstruction(start, contentStart);
        }
        if (at("</")) {
            return endTag();
        }
        return startTag();
    }

    bool processingInstruction(qsizetype start, qsizetype contentStart) {
        pos_ += 2;
        const QByteArray target = takeName();
        if (target.isEmpty()) {
            return failWith(QStringLiteral("processing instruction without a target"));
        }
        // Any spelling of "xml" ignoring case is reserved: "<?XML ...?>" is refused, and so is
        // "<?xml ...?>" anywhere but at the very start of the content.
        if (target.compare("xml", Qt::CaseInsensitive) == 0 &&
            (target != "xml" || start != contentStart)) {
            return failWith(QStringLiteral("misplaced XML declaration"));
        }
        // The target must be followed by whitespace or by "?>" at once, so "<?a#b?>" is refused.
        if (!at("?>") && (pos_ >= size_ || !XmlCharacters::isSpace(data_[pos_]))) {
            return failWith(QStringLiteral("malformed processing instruction"));
        }
        const qsizetype end = find("?>");
        if (end < 0) {
            return failWith(QStringLiteral("unterminated processing instruction"));
        }
        // The value runs from after "<?" to before "?>", target included: `<?xml version="1.0"?>`
        // gives `xml version="1.0"`.
        const QByteArray inside(data_ + start + 2, end - start - 2);
        pos_ = end + 2;
        addNode(XmlNode::Kind::processingInstruction, start, XmlCharacters::text(inside));
        return true;
    }

    bool characterData() {
        const qsizetype start = pos_;
        qsizetype end = find("<");
        if (end < 0) {
            end = size_;
        }
        const QByteArrayView raw(data_ + start, end - start);
        // Outside the root only whitespace is allowed.
        if (open_.empty()) {
            for (const char c : raw) {
                if (!XmlCharacters::isSpace(c)) {
                    return failWith(QStringLiteral("text outside the root element"));
                }
            }
        }
        QString value;
        if (!decode(raw, false, &value)) {
            return false;
        }
        // Advanced only after decoding succeeds, so a decoding error reports the start of the run.
        pos_ = end;
        addNode(XmlNode::Kind::text, start, std::move(value));
        return true;
    }

    static QByteArray normalizedLineEnds(QByteArray bytes) {
        // CRLF first, so that it becomes one LF rather than two.
        bytes.replace("\r\n", "\n");
        bytes.replace('\r', '\n');
        return bytes;
    }

    // Decodes references and line ends of text, or of an attribute value (where
    // whitespace characters read as spaces).
    bool decode(QByteArrayView raw, bool attribute, QString* out) {
        QByteArray utf8;
        utf8.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\r') {
                // A CRLF pair counts as one line end.
                if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                    ++i;
                }
                utf8 += attribute ? ' ' : '\n';
            } else if (attribute && (c == '\n' || c == '\t')) {
                utf8 += ' ';
            } else if (attribute && c == '<') {
                return failWith(QStringLiteral("\"<\" in an attribute value"));
            } else if (c == '&') {
                const qsizetype semicolon = raw.indexOf(';', i);
                if (semicolon < 0) {
                    return failWith(QStringLiteral("unterminated reference"));
                }
                // The text between "&" and ";": "a&amp;b" gives "amp", and i then jumps to the ";"
                // at offset 5.
                const QByteArrayView name = raw.sliced(i + 1, semicolon - i - 1);
                if (!XmlCharacters::appendReference(name, utf8)) {
                    return failWith(
                        QStringLiteral("unknown reference &%1;").arg(XmlCharacters::text(name)));
                }
                i = semicolon;
            } else {
                utf8 += c;
            }
        }
        *out = XmlCharacters::text(utf8);
        return true;
    }

    static bool isQualifiedName(const QString& name) {
        const qsizetype colon = name.indexOf(u':');
        if (colon < 0) {
            return true;
        }
        // At most one colon, neither first nor last: "a:b" passes, while ":b", "a:" and "a:b:c"
        // fail.
        return colon > 0 && colon < name.size() - 1 && name.indexOf(u':', colon + 1) < 0;
    }

    bool startTag() {
        // A start tag after the root has closed would be a second root.
        if (open_.empty() && hasRoot_) {
            return failWith(QStringLiteral("a second root element"));
        }
        ++pos_;
        const qsizetype nameStart = pos_;
        const QByteArray name = takeName();
        if (name.isEmpty()) {
            return failWith(QStringLiteral("malformed start tag"));
        }
        // A stream's element lives for this tag only.
        std::unique_ptr<XmlElement> passing;
        XmlElement* element = nullptr;
        if (handler_) {
            // A stream element belongs to no store and is freed when this call returns.
            passing.reset(new XmlElement(nullptr));
            element = passing.get();
        } else {
            element = document_->store_->makeElement(currentElement());
        }
        element->qualifiedName_ = XmlCharacters::text(name);
        while (true) {
            const QByteArray spaces = takeSpaces();
            // Only the whitespace before ">" or "/>" is kept, so the tag closes as it was written.
            if (at(">") || at("/>")) {
                element->tagTrailing_ = spaces;
                element->selfClosing_ = at("/>");
                pos_ += element->selfClosing_ ? 2 : 1;
                break;
            }
            // Each attribute needs whitespace before it, so `<a b='1'c='2'>` is refused; running
            // out of input means the tag never closed.
            if (spaces.isEmpty() || pos_ >= size_) {
                return failWith(QStringLiteral("malformed start tag <%1>").arg(
                    element->qualifiedName_));
            }
            if (!attribute(element, spaces)) {
                return false;
            }
        }
        // Every attribute counts here: the same qualified name twice is refused before any
        // namespace is looked at.
        if (hasDuplicate(element->attributes_, [](const XmlAttribute&) { return true; },
                         [](const XmlAttribute& a, const XmlAttribute& b) {
                             return a.qualifiedName_ == b.qualifiedName_;
                         },
                         [](const XmlAttribute& a) { return QStringView(a.qualifiedName_); })) {
            return failWith(QStringLiteral("duplicate attribute in <%1>").arg(
                element->qualifiedName_));
        }
        qsizetype declarations = 0;
        if (!resolveNamespaces(element, &declarations)) {
            return false;
        }
        // Set only once the root's start tag has been accepted.
        hasRoot_ = true;
        if (handler_) {
            handler_->startElement(*element);
        } else {
            appendNode(element);
            if (!document_->root_) {
                document_->root_ = element;
            }
            if (pruning_) {
                pruning_->started(*element);
            }
        }
        // A self-closing element has no content, so its declarations go out of scope at once and
        // it is finished here, from its "<".
        if (element->selfClosing_) {
            closeScope(declarations);
            if (handler_) {
                handler_->endElement();
            } else {
                finishElement(element, nameStart - 1);
            }
        } else {
            open_.push_back({nameStart, declarations});
            if (!handler_) {
                openElements_.push_back(element);
            }
        }
        return true;
    }

    // `leading` is the whitespace read before the name, kept so the attribute is written back in
    // the same spacing.
    bool attribute(XmlElement* element, const QByteArray& leading) {
        XmlAttribute attribute;
        attribute.leading_ = leading;
        const QByteArray name = takeName();
        if (name.isEmpty()) {
            return failWith(QStringLiteral("malformed attribute"));
        }
        attribute.qualifiedName_ = XmlCharacters::text(name);
        const qsizetype equalsStart = pos_;
        takeSpaces();
        if (!at("=")) {
            return failWith(QStringLiteral("attribute without a value"));
        }
        ++pos_;
        takeSpaces();
        // equals_ holds everything from the end of the name to the quote, e.g. " = ".
        attribute.equals_ = slice(equalsStart, pos_ - equalsStart);
        if (pos_ >= size_ || (data_[pos_] != '"' && data_[pos_] != '\'')) {
            return failWith(QStringLiteral("attribute value without quotes"));
        }
        attribute.quote_ = data_[pos_];
        ++pos_;
        // The value ends at the next matching quote, so the other quote may appear inside it; a
        // "<" is refused by decode().
        const qsizetype end = QByteArrayView(data_, size_).indexOf(attribute.quote_, pos_);
        if (end < 0) {
            return failWith(QStringLiteral("unterminated attribute value"));
        }
        attribute.rawValue_ = slice(pos_, end - pos_);
        if (!decode(attribute.rawValue_, true, &attribute.value_)) {
            return false;
        }
        pos_ = end + 1;
        element->attributes_.push_back(std::move(attribute));
        return true;
    }

    // Binds the element's namespace declarations (counted in `declarations`, to be
    // undone when it closes) and resolves its prefixes.
    bool resolveNamespaces(XmlElement* element, qsizetype* declarations) {
        const QString xmlNamespace = QString::fromLatin1(XmlNamespaces::xml);
        for (XmlAttribute& attribute : element->attributes_) {
            if (!isQualifiedName(attribute.qualifiedName_)) {
                return failWith(
                    QStringLiteral("malformed qualified name %1").arg(attribute.qualifiedName_));
            }
            if (!attribute.isNamespaceDeclaration()) {
                continue;
            }
            attribute.namespaceURI_ = QString::fromLatin1(XmlNamespaces::xmlns);
            const QString prefix =
                attribute.qualifiedName_ == u"xmlns" ? QString() : attribute.localName();
            // Refused: declaring `xmlns`, binding `xml` to another namespace or the xml namespace
            // to another prefix, and undeclaring a non-empty prefix; only `xmlns=""` may clear a
            // binding.
            if (prefix == u"xmlns" || (prefix == u"xml") != (attribute.value_ == xmlNamespace) ||
                (!prefix.isEmpty() && attribute.value_.isEmpty())) {
                return failWith(QStringLiteral("invalid namespace declaration %1").arg(
                    attribute.qualifiedName_));
            }
            bindings_[prefix].append(attribute.value_);
            declared_.push_back(prefix);
            ++*declarations;
            // The cached lookup may no longer hold once a binding changes.
            lastLookup_.reset();
        }

        if (!isQualifiedName(element->qualifiedName_)) {
            return failWith(
                QStringLiteral("malformed qualified name %1").arg(element->qualifiedName_));
        }
        // An unprefixed element takes the default namespace, or none when none is in scope.
        const std::optional<QString> elementNamespace = bound(element->prefix());
        if (!elementNamespace) {
            return failWith(QStringLiteral("undeclared prefix in <%1>").arg(
                element->qualifiedName_));
        }
        element->namespaceURI_ = *elementNamespace;

        for (size_t i = 0; i < element->attributes_.size(); ++i) {
            XmlAttribute& attribute = element->attributes_[i];
            const qsizetype colon = attribute.qualifiedName_.indexOf(u':');
            // Unprefixed attributes are in no namespace, not the default one, so their
            // namespaceURI_ stays empty.
            if (attribute.isNamespaceDeclaration() || colon < 0) {
                continue;
            }
            const std::optional<QString> attributeNamespace =
                bound(QStringView(attribute.qualifiedName_).left(colon));
            if (!attributeNamespace || attributeNamespace->isEmpty()) {
                return failWith(QStringLiteral("undeclared prefix in attribute %1").arg(
                    attribute.qualifiedName_));
            }
            attribute.namespaceURI_ = *attributeNamespace;
        }
        // Two prefixed attributes with the same namespace and local name.
        if (hasDuplicate(
                element->attributes_,
                [](const XmlAttribute& a) {
                    return !a.isNamespaceDeclaration() && !a.namespaceURI_.isEmpty();
                },
                [](const XmlAttribute& a, const XmlAttribute& b) {
                    return a.namespaceURI_ == b.namespaceURI_ &&
                           a.localNameView() == b.localNameView();
                },
                [](const XmlAttribute& a) {
                    return std::pair(QStringView(a.namespaceURI_), a.localNameView());
                })) {
            return failWith(QStringLiteral("duplicate attribute in <%1>").arg(
                element->qualifiedName_));
        }
        return true;
    }

    // Whether two of the attributes that `counts` are the `same`. Elements carry few
    // attributes, so pairs are compared directly unless there are many; then their `key`s
    // go into a set, so that the check stays linear in the element's size.
    template <class Counts, class Same, class Key>
    static bool hasDuplicate(const std::vector<XmlAttribute>& attributes, Counts counts,
                             Same same, Key key) {
        // With few attributes pairwise comparison is cheapest; the inner loop stops as soon as
        // attribute i does not count.
        if (attributes.size() <= 16) {
            for (size_t i = 0; i < attributes.size(); ++i) {
                for (size_t j = i + 1; j < attributes.size() && counts(attributes[i]); ++j) {
                    if (counts(attributes[j]) && same(attributes[i], attributes[j])) {
                        return true;
                    }
                }
            }
            return false;
        }
        // The keys are views into the attributes, which stay in place while the check runs.
        QSet<std::invoke_result_t<Key, const XmlAttribute&>> seen;
        seen.reserve(qsizetype(attributes.size()));
        for (const XmlAttribute& attribute : attributes) {
            if (!counts(attribute)) {
                continue;
            }
            auto found = key(attribute);
            if (seen.contains(found)) {
                return true;
            }
            seen.insert(std::move(found));
        }
        return false;
    }

    // The namespace bound to `prefix` in scope. Runs of attributes share a prefix, so
    // the last answer is kept until a declaration comes or goes.
    std::optional<QString> bound(QStringView prefix) {
        // Consecutive prefixed attributes often share a prefix, so the cache saves a hash lookup;
        // any change of bindings clears it.
        if (lastLookup_ && lastLookup_->first == prefix) {
            return lastLookup_->second;
        }
        const QString key = prefix.toString();
        const auto found = bindings_.constFind(key);
        std::optional<QString> result;
        // An entry can remain with an empty list after its scope closed: in `<r><a
        // xmlns:p="u"/><p:c/></r>` the prefix p is undeclared again at `p:c`. An unbound empty
        // prefix means no namespace rather than an error.
        if (found == bindings_.constEnd() || found->isEmpty()) {
            result = prefix.isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
        } else {
            result = found->back();
        }
        lastLookup_ = std::pair(key, result);
        return result;
    }

    // Undoes the last `declarations` namespace declarations.
    void closeScope(qsizetype declarations) {
        for (; declarations > 0; --declarations) {
            // Declarations are undone innermost first, so a prefix redeclared by an inner element
            // gets its outer binding back.
            bindings_[declared_.back()].removeLast();
            declared_.pop_back();
            lastLookup_.reset();
        }
    }

    bool endTag() {
        pos_ += 2;
        const QByteArray name = takeName();
        // The end tag is compared byte for byte with the name of the innermost open element, read
        // again from the source.
        if (open_.empty() || openName(open_.back()) != QByteArrayView(name)) {
            return failWith(QStringLiteral("mismatched end tag </%1>").arg(XmlCharacters::text(name)));
        }
        const QByteArray trailing = takeSpaces();
        if (!at(">")) {
            return failWith(QStringLiteral("malformed end tag"));
        }
        ++pos_;
        const OpenTag tag = open_.back();
        if (handler_) {
            handler_->endElement();
        } else {
            XmlElement* element = openElements_.back();
            element->endTagTrailing_ = trailing;
            // Popped before finishElement(), which relies on currentElement() being the parent.
            openElements_.pop_back();
            finishElement(element, tag.nameStart - 1);
        }
        // Bindings go out of scope only after the element is finished, and before the OpenTag is
        // dropped.
        closeScope(tag.declarations);
        open_.pop_back();
        return true;
    }

    QByteArrayView bytes_;
    const char* data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    QString error_;
    // Exactly one of the two: the document being built, or the stream's handler.
    XmlDocument* document_ = nullptr;
    XmlStreamHandler* handler_ = nullptr;
    // Set when the document keeps only some elements as nodes.
    XmlPruning* pruning_ = nullptr;
    bool hasRoot_ = false;
    std::vector<OpenTag> open_;
    // In step with open_ when building a document, empty for a stream.
    std::vector<XmlElement*> openElements_;  // the document's elements of `open_`
    // Namespace bindings in scope: each prefix with its declarations from outer to inner,
    // and the prefixes the open elements declared, innermost last.
    QHash<QString, QStringList> bindings_;
    // The prefixes the open elements declared, in order, for closeScope() to undo.
    std::vector<QString> declared_;
    // The last prefix looked up and its answer, nullopt when the prefix was unbound.
    std::optional<std::pair<QString, std::optional<QString>>> lastLookup_;
};

std::optional<XmlDocument> XmlDocument::parse(QByteArrayView bytes, QString* error) {
    // Each call uses a fresh parser, since bindings_, hasRoot_ and the stacks are never reset.
    return XmlParser(bytes).parse(error);
}

std::optional<XmlDocument> XmlDocument::parse(QByteArrayView bytes, XmlPruning& pruning,
                                              QString* error) {
    return XmlParser(bytes, &pruning).parse(error);
}

bool XmlStream::read(QByteArrayView bytes, XmlStreamHandler& handler, QString* error) {
    // Streaming builds no document, so the input is not copied.
    return XmlParser(bytes).stream(handler, error);
}

}  // namespace sorvela
