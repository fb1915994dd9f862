/*
 * Checks that XmlDocument writes back exactly the bytes it parsed and refuses input that is not
 * well-formed, and that XmlStream accepts and refuses the same inputs. Events turns each stream
 * callback into one string, so a whole stream compares as a list, and parsed() wraps
 * XmlDocument::parse with a failure report. ElementsNamed and shapeOf test pruned parsing, where
 * only kept elements become nodes and the rest is held as verbatim runs. The remaining tests cover
 * lookup by namespace URI, decoding of references and whitespace, and edits that change only the
 * bytes they must.
 */
#include <gtest/gtest.h>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlStream.h"
#include "support/TestSupport.h"

#include <QDir>

namespace sorvela {
namespace {

// Lookups match by URI, so these constants find elements whatever prefix the document binds to
// them.
const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");

// What a stream hands on, one line each.
class Events : public XmlStreamHandler {
public:
    // One entry per callback, in the order the stream delivered them.
    QStringList seen;

    void startElement(const XmlElement& element) override {
        // Names are written in expanded form, for example "<{urn:d}d {urn:r}about=x>", so prefixes
        // never show.
        QString start = QStringLiteral("<{") + element.namespaceURI() + u'}' + element.localName();
        for (const XmlAttribute& attribute : element.attributes()) {
            // Namespace declarations are left out, so only real attributes appear.
            if (!attribute.isNamespaceDeclaration()) {
                start += QStringLiteral(" {") + attribute.namespaceURI() + u'}' +
                         attribute.localName() + u'=' + attribute.value();
            }
        }
        seen << start + u'>';
    }
    void endElement() override { seen << QStringLiteral("</>"); }
    void characters(const QString& text) override { seen << text; }
};

XmlDocument parsed(const QByteArray& bytes) {
    QString error;
    std::optional<XmlDocument> document = XmlDocument::parse(bytes, &error);
    // On failure the error and the input are both reported; the test then goes on with a document
    // parsed from "<empty/>", so later checks fail instead of crashing.
    EXPECT_TRUE(document.has_value()) << error.toStdString() << "\n" << bytes.toStdString();
    if (!document) {
        return std::move(*XmlDocument::parse("<empty/>"));
    }
    return std::move(*document);
}

TEST(XmlDocument, WritesBackExactlyWhatItRead) {
    const QByteArray cases[] = {
        "<a/>",
        "<a></a>",
        "<a  x = 'single'  y=\"double\" ></a >",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n<a>\r\n  <b/>\r\n</a>\n",
        "\xEF\xBB\xBF<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 5.6.0\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "   xmp:Rating=\"3\"/>\n </rdf:RDF>\n</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>",
        "<a>&lt;tag&gt; &amp; &#65;&#x42; caf\xC3\xA9 <![CDATA[<raw> & ]]></a>",
        "<d xmlns=\"urn:default\"><e xmlns=\"\"><?pi data?></e></d>",
        "<a\tb='1'\n\tc='2'/>",
    };
    for (const QByteArray& bytes : cases) {
        // Each case covers a layout a rewriter could normalise: spacing and quotes inside tags,
        // CRLF, a byte order mark, references and CDATA, an undeclared default namespace, and tabs
        // between attributes.
        EXPECT_EQ(parsed(bytes).serialize(), bytes);
        Events events;
        EXPECT_TRUE(XmlStream::read(bytes, events)) << bytes.toStdString();
    }
}

TEST(XmlDocument, WritesBackRealSidecarsAndPresetsExactly) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("", folder);
    int files = 0;
    for (const char* sub : {"xmp-sidecars", "presets/xmp"}) {
        const QDir dir(folder + sub);
        for (const QString& name : dir.entryList({"*.xmp"}, QDir::Files)) {
            const QByteArray bytes = test::readFile(dir.filePath(name));
            EXPECT_EQ(parsed(bytes).serialize(), bytes) << name.toStdString();
            ++files;
        }
    }
    // Guards against an empty data folder passing the test without checking anything.
    EXPECT_GT(files, 0);
}

TEST(XmlDocument, RefusesWhatIsNotWellFormed) {
    // Among the cases are duplicates far apart in a long attribute list, and two prefixes bound to
    // one URI, whose expanded names clash.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"only whitespace", "  \n"},
        {"unclosed element", "<a><b></b>"},
        {"mismatched end tag", "<a><b></a></b>"},
        {"end tag without start", "</a>"},
        {"undeclared element prefix", "<p:a/>"},
        {"undeclared attribute prefix", "<a p:x='1'/>"},
        {"document type", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>"},
        {"unknown entity", "<a>&nbsp;</a>"},
        {"bare ampersand", "<a>fish & chips</a>"},
        {"reference to a control character", "<a>&#1;</a>"},
        {"NUL byte", QByteArray("<a>\0</a>", 8)},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"two roots", "<a/><b/>"},
        {"text outside the root", "<a/>text"},
        {"duplicate attribute", "<a x='1' x='2'/>"},
        {"duplicate among many",
         "<a a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10='' a11='' a12='' "
         "a13='' a14='' a15='' a16='' a17='' a5=''/>"},
        {"duplicate expanded among many",
         "<a xmlns:p='urn:n' xmlns:q='urn:n' p:a0='' p:a1='' p:a2='' p:a3='' p:a4='' p:a5='' "
         "p:a6='' p:a7='' p:a8='' p:a9='' p:a10='' p:a11='' p:a12='' p:a13='' p:a14='' p:a15='' "
         "q:a5=''/>"},
        {"duplicate expanded attribute", "<a xmlns:p='urn:n' xmlns:q='urn:n' p:x='1' q:x='2'/>"},
        {"less-than in attribute", "<a x='<'/>"},
        {"unquoted attribute", "<a x=1/>"},
        {"attributes without space", "<a x='1'y='2'/>"},
        {"empty prefix declaration", "<p:a xmlns:p=''/>"},
        {"misplaced XML declaration", " <?xml version='1.0'?><a/>"},
        {"unterminated comment", "<a><!-- </a>"},
        {"truncated", "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF"},
    };
    for (const auto& c : cases) {
        QString error;
        // Both parsers must refuse each case, and the document parser must also say why.
        EXPECT_FALSE(XmlDocument::parse(c.bytes, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        Events events;
        EXPECT_FALSE(XmlStream::read(c.bytes, events)) << c.name;
    }
}

// Keeps the elements of one local name.
class ElementsNamed : public XmlPruning {
public:
    explicit ElementsNamed(QString name) : name_(std::move(name)) {}
    // Only the local name is compared, so both p:keep and the unprefixed keep are kept.
    bool keeps(const XmlElement& element) override { return element.localNameView() == name_; }

private:
    QString name_;
};

// What a node is, one word each: an element's name, or the text of a verbatim run.
QStringList shapeOf(const std::vector<XmlNode*>& nodes) {
    QStringList shape;
    for (const XmlNode* node : nodes) {
        // Elements nest as name(children), so one string shows the whole tree shape; every node
        // that is not an element is verbatim or other.
        if (const XmlElement* element = node->asElement()) {
            shape << element->qualifiedName() + u'(' + shapeOf(element->children()).join(u' ') +
                         u')';
        } else {
            shape << (node->kind() == XmlNode::Kind::verbatim ? QStringLiteral("verbatim")
                                                              : QStringLiteral("other"));
        }
    }
    return shape;
}

TEST(XmlDocument, APrunedDocumentKeepsOnlyWhatItIsAskedForAndWritesBackTheRest) {
    const QByteArray bytes =
        "<?xml version='1.0'?>\n<r xmlns:p='urn:p'>text<a><b/>x</a><p:keep n='1'><c/>"
        "<keep/></p:keep><d/><e>t<!-- c --></e></r>\n";
    ElementsNamed keep(QStringLiteral("keep"));
    std::optional<XmlDocument> document = XmlDocument::parse(bytes, keep);
    ASSERT_TRUE(document.has_value());
    // Pruning changes which parts become nodes, not the bytes written back. For example,
    // text<a><b/>x</a> before p:keep becomes one verbatim run, and <d/><e>t<!-- c --></e> after it
    // becomes another.
    EXPECT_EQ(document->serialize(), bytes);
    // Runs of text and elements not kept are one node each; the root stays.
    EXPECT_EQ(
        shapeOf(document->children()),
        QStringList({"verbatim", "r(verbatim p:keep(verbatim keep()) verbatim)", "verbatim"}));
    // Finds p:keep by its URI; the inner keep has no namespace and does not match, and value(0)
    // yields null when nothing is found.
    XmlElement* kept = document->elements(QStringLiteral("urn:p"), QStringLiteral("keep")).value(0);
    ASSERT_NE(kept, nullptr);
    // Only n='1' changes, its single quotes kept, while the pruned runs around it are written back
    // as read.
    kept->setAttribute(QString(), QStringLiteral("n"), QStringLiteral("2"));
    QByteArray changed = bytes;
    changed.replace("n='1'", "n='2'");
    EXPECT_EQ(document->serialize(), changed);

    ElementsNamed nothing(QStringLiteral("none"));
    // Pruned parts are still checked: mismatched tags, two roots and an undeclared prefix are
    // refused.
    for (const QByteArray& refused :
         {QByteArray("<a><b></a></b>"), QByteArray("<a/><b/>"), QByteArray("<a><p:b/></a>")}) {
        EXPECT_FALSE(XmlDocument::parse(refused, nothing).has_value()) << refused.toStdString();
    }
    const std::optional<XmlDocument> bare = XmlDocument::parse(bytes, nothing);
    ASSERT_TRUE(bare.has_value());
    // With nothing kept, all the root's content becomes one verbatim run.
    EXPECT_EQ(shapeOf(bare->children()), QStringList({"verbatim", "r(verbatim)", "verbatim"}));
}

TEST(XmlDocument, StreamsWhatItWouldParse) {
    const QByteArray bytes =
        "<?xml version='1.0'?><r:RDF xmlns:r='urn:r'><!-- note -->"
        "<d xmlns='urn:d' r:about='x'>one &amp; <![CDATA[two]]><e/></d></r:RDF>";
    Events events;
    ASSERT_TRUE(XmlStream::read(bytes, events));
    // The reference and the CDATA are decoded, the comment yields nothing, and e inherits the
    // default namespace urn:d. The three ends close e, d and RDF.
    EXPECT_EQ(events.seen, QStringList({"<{urn:r}RDF>", "<{urn:d}d {urn:r}about=x>",
                                        "one & ", "two", "<{urn:d}e>", "</>", "</>", "</>"}));
}

TEST(XmlDocument, FindsElementsByNamespaceWhateverTheirPrefix) {
    XmlDocument document = parsed(
        "<r:RDF xmlns:r='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<r:Description r:about='one'><r:Description r:about='nested'/></r:Description>"
        "<Description r:about='no namespace'/>"
        "<d:Description xmlns:d='urn:other' r:about='other namespace'/>"
        "<r:Description r:about='two'/></r:RDF>");
    QStringList found;
    for (XmlElement* description : document.elements(rdf, "Description")) {
        found << description->attribute(rdf, "about")->value();
    }
    // Results come in document order, the nested description included; the unprefixed one has no
    // namespace and the d: one has another URI.
    EXPECT_EQ(found, QStringList({"one", "nested", "two"}));
    EXPECT_EQ(document.root()->prefixForNamespace(rdf), QString("r"));
    EXPECT_EQ(document.root()->prefixForNamespace(xmp), std::nullopt);
}

TEST(XmlDocument, DecodesValuesAsXmlReadsThem) {
    XmlDocument document = parsed(
        "<a x=' 4&#10;line\tnext\r\nend ' y='&quot;&apos;'>one &amp; <b>two</b><![CDATA[ & three]]>"
        "\r\n</a>");
    // &#10; is a character reference and stays a newline, while the literal tab and the CRLF pair
    // each become one space.
    EXPECT_EQ(document.root()->attribute("x")->value(), " 4\nline next end ");
    EXPECT_EQ(document.root()->attribute("y")->value(), "\"'");
    // Text gathers from descendants and CDATA alike; the CRLF in content becomes a single newline.
    EXPECT_EQ(document.root()->textContent(), "one & two & three\n");
}

TEST(XmlDocument, SetAttributeChangesOnlyWhatItMust) {
    const QByteArray source =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "  <rdf:Description rdf:about=''\n    xmlns:xap='http://ns.adobe.com/xap/1.0/'\n"
        "    xap:Rating='2'/>\n"
        "  <rdf:Description rdf:about=''/>\n"
        " </rdf:RDF>\n</x:xmpmeta>";
    XmlDocument document = parsed(source);
    const QList<XmlElement*> descriptions = document.elements(rdf, "Description");
    ASSERT_EQ(descriptions.size(), 2);

    // Existing: replaced in place, its quotes kept; escaped as needed.
    descriptions[0]->setAttribute(xmp, "Rating", "5");
    // New: after the others with the element's layout and the prefix bound in scope.
    descriptions[0]->setAttribute(xmp, "Label", "Red & 'Blue'", "xmp");
    // Unbound here: declared with the preferred prefix first.
    descriptions[1]->setAttribute(xmp, "Rating", "1", "xmp");

    QByteArray expected = source;
    // Label takes xap, not the preferred xmp, because xap is already bound to that URI; inside
    // double quotes only the ampersand needs escaping.
    expected.replace("xap:Rating='2'/>",
                     "xap:Rating='5'\n    xap:Label=\"Red &amp; 'Blue'\"/>");
    expected.replace("<rdf:Description rdf:about=''/>",
                     "<rdf:Description rdf:about='' xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                     "xmp:Rating=\"1\"/>");
    EXPECT_EQ(document.serialize(), expected);
    EXPECT_EQ(descriptions[0]->attribute(xmp, "Label")->value(), "Red & 'Blue'");
}

TEST(XmlDocument, NewPrefixAvoidsOneBoundElsewhere) {
    XmlDocument document = parsed("<a xmlns:xmp='urn:not-xmp'><b/></a>");
    XmlElement* b = document.root()->childElements().value(0);
    // xmp is bound to another URI on the parent, so the new declaration uses xmp1.
    b->setAttribute(xmp, "Rating", "3", "xmp");
    EXPECT_EQ(document.serialize(),
              "<a xmlns:xmp='urn:not-xmp'><b xmlns:xmp1=\"http://ns.adobe.com/xap/1.0/\" "
              "xmp1:Rating=\"3\"/></a>");
    // A prefix redeclared closer in hides the outer binding.
    XmlDocument shadowed = parsed("<a xmlns:p='urn:one'><b xmlns:p='urn:two'/></a>");
    XmlElement* inner = shadowed.root()->childElements().value(0);
    EXPECT_EQ(inner->prefixForNamespace("urn:one"), std::nullopt);
    EXPECT_EQ(inner->prefixForNamespace("urn:two"), QString("p"));
    EXPECT_EQ(inner->namespaceForPrefix("p"), QString("urn:two"));
}

TEST(XmlDocument, ReplacesTextAndAddsChildren) {
    XmlDocument document = parsed(
        "<d xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n  <xmp:Rating>2</xmp:Rating>\n  <e/>\n</d>");
    XmlElement* rating = document.root()->childElements(xmp, "Rating").value(0);
    ASSERT_NE(rating, nullptr);
    // The less-than sign is escaped when written, and textContent returns it decoded.
    rating->setTextContent("4 < 5");
    XmlElement* e = document.root()->childElements().value(1);
    // The prefix in the qualified name is declared on the new element itself, as the expected
    // output shows.
    XmlElement* child = e->appendElement("urn:n", "n:child");
    child->appendText("x");
    EXPECT_EQ(document.serialize(),
              "<d xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n  <xmp:Rating>4 &lt; 5</xmp:Rating>\n"
              "  <e><n:child xmlns:n=\"urn:n\">x</n:child></e>\n</d>");
    EXPECT_EQ(rating->textContent(), "4 < 5");
}

TEST(XmlDocument, HandlesDeepNestingWithoutRecursion) {
    // At this depth a recursive parser or serializer would likely exhaust the stack.
    constexpr int depth = 200'000;
    QByteArray bytes;
    // Each level takes 7 bytes, 3 to open and 4 to close, so 8 per level leaves room for the text.
    bytes.reserve(depth * 8);
    for (int i = 0; i < depth; ++i) {
        bytes += "<a>";
    }
    bytes += "text";
    for (int i = 0; i < depth; ++i) {
        bytes += "</a>";
    }
    {
        XmlDocument document = parsed(bytes);
        EXPECT_EQ(document.serialize(), bytes);
        EXPECT_EQ(document.root()->textContent(), "text");
        // An empty namespace URI matches the unprefixed elements, all 200,000 of them.
        EXPECT_EQ(document.elements("", "a").size(), depth);
    }
    // Dropping the last </a> leaves the outermost element unclosed, so parsing must fail.
    bytes.chop(4);
    EXPECT_FALSE(XmlDocument::parse(bytes).has_value());
}

}  // namespace
}  // namespace sorvela
