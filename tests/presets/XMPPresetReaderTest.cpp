/*
 * Tests XMPPresetReader by wrapping RDF description snippets in an xmpmeta and RDF envelope that
 * binds the rdf and crs prefixes, then reading them through readBytes under one file name and
 * comparing the title and settings with expected values. The cases cover the value rule that turns
 * text into a number, a boolean or text. They also cover how the title is chosen from Name
 * elements and attributes, how a Look's name fills CameraProfile, and which description supplies
 * the settings. The rest check the inputs that are refused, either as unreadable or as not a
 * develop preset.
 */
#include "PresetReaderSupport.h"
#include "support/TestSupport.h"
#include "utilities/XMPPresetReader.h"

namespace sorvela {
namespace {

using test::contentsOf;
using test::errorOf;
using test::list;

// The single file name given to every read; PresetTypeMustBeNormal checks that errors carry it
// back.
const QString name = QStringLiteral("Warm.xmp");

// A preset document around `description`, with the usual prefixes bound.
QByteArray document(const QByteArray& description) {
    // Only the rdf and crs prefixes are bound here, so a snippet using any other prefix must
    // declare it itself, as the xmp and other cases do.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
           "          xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\">\n" +
           description +
           "\n </rdf:RDF>\n"
           "</x:xmpmeta>\n";
}

// Shorthand for most cases: wrap the snippet in the envelope and read it under the shared name.
PresetFileReadResult readDescription(const QByteArray& description) {
    return XMPPresetReader::readBytes(document(description), name);
}

// Decodes as UTF-8; every literal in these tests is ASCII.
QString text(const char* latin1) {
    return QString::fromUtf8(latin1);
}

// Attributes, an x-default title and a two-point tone curve in one description: rdf:about is not
// kept as a setting, and the curve items "0, 0" and "255, 255" flatten into one list of four
// numbers.
TEST(XMPPresetReader, ReadsAttributesTitleAndCurves) {
    const PresetFileContents contents = contentsOf(readDescription(
        "<rdf:Description rdf:about=\"\" crs:PresetType=\"Normal\" crs:Exposure2012=\"+0.50\"\n"
        "    crs:CameraProfile=\"Adobe Color\">\n"
        "  <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Warm</rdf:li></rdf:Alt></crs:Name>\n"
        "  <crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li>"
        "</rdf:Seq></crs:ToneCurvePV2012>\n"
        "</rdf:Description>"));
    EXPECT_EQ(contents.title, text("Warm"));
    PresetSettings expected;
    expected.insert(text("PresetType"), PresetValue(text("Normal")));
    // "+0.50" becomes the number 0.5, with its leading plus accepted.
    expected.insert(text("Exposure2012"), PresetValue(0.5));
    expected.insert(text("CameraProfile"), PresetValue(text("Adobe Color")));
    expected.insert(text("ToneCurvePV2012"), list({0, 0, 255, 255}));
    EXPECT_EQ(contents.settings, expected);
}

// Only the exact texts "True" and "False" become booleans. A number must be the whole text, with
// no surrounding spaces and a dot as decimal mark, so " 1", "1 " and "1,5" stay text while "1e2"
// reads as 100. Empty text stays an empty string.
TEST(XMPPresetReader, ValueRule) {
    const struct {
        const char* text;
        PresetValue expected;
    } cases[] = {
        {"+0.50", PresetValue(0.5)},
        {"-1", PresetValue(-1.0)},
        {"25", PresetValue(25.0)},
        {"1e2", PresetValue(100.0)},
        {"True", PresetValue(true)},
        {"False", PresetValue(false)},
        {"false", PresetValue(text("false"))},
        {"TRUE", PresetValue(text("TRUE"))},
        {" 1", PresetValue(text(" 1"))},
        {"1 ", PresetValue(text("1 "))},
        {"1,5", PresetValue(text("1,5"))},
        {"", PresetValue(QString())},
    };
    for (const auto& test : cases) {
        // Streaming the input makes a failing case name itself.
        EXPECT_EQ(XMPPresetReader::valueOf(text(test.text)), test.expected) << test.text;
    }
}

// Any text PresetType other than the exact, case-sensitive "Normal" is refused as
// notADevelopPreset, and the error names the file.
TEST(XMPPresetReader, PresetTypeMustBeNormal) {
    for (const char* type : {"Look", "normal", "Profile"}) {
        const std::optional<PresetLoadError> error = errorOf(
            readDescription("<rdf:Description crs:PresetType=\"" + QByteArray(type) + "\"/>"));
        ASSERT_TRUE(error) << type;
        EXPECT_EQ(error->kind(), PresetLoadError::Kind::notADevelopPreset) << type;
        EXPECT_EQ(error->fileName(), name);
    }
    // A numeric type is no text type and is accepted; the setting stays.
    const PresetFileContents contents =
        contentsOf(readDescription("<rdf:Description crs:PresetType=\"2\"/>"));
    // "2" passes the value rule as the number 2.0, so it is not checked against "Normal" and the
    // setting is kept as that number.
    EXPECT_EQ(contents.settings.value(text("PresetType")), PresetValue(2.0));
}

// A Look's nested Name becomes CameraProfile unless the description sets CameraProfile itself,
// either as an attribute before the look or as an element after it. The Look and its Amount never
// appear as settings.
TEST(XMPPresetReader, LookNamesTheProfileOnlyWhenNoneIsSet) {
    const QByteArray look =
        "<crs:Look><rdf:Description crs:Name=\"Adobe Vivid\" crs:Amount=\"1\"/></crs:Look>";
    const struct {
        const char* label;
        QByteArray description;
        const char* profile;
    } cases[] = {
        {"look alone", "<rdf:Description crs:Exposure2012=\"0\">" + look + "</rdf:Description>",
         "Adobe Vivid"},
        {"attribute first",
         "<rdf:Description crs:CameraProfile=\"Adobe Standard\">" + look + "</rdf:Description>",
         "Adobe Standard"},
        {"element after the look",
         "<rdf:Description>" + look +
             "<crs:CameraProfile>Camera Neutral</crs:CameraProfile></rdf:Description>",
         "Camera Neutral"},
        {"numeric look name stays text",
         "<rdf:Description><crs:Look><rdf:Description crs:Name=\"1984\"/></crs:Look>"
         "</rdf:Description>",
         "1984"},
    };
    for (const auto& test : cases) {
        const PresetFileContents contents = contentsOf(readDescription(test.description));
        // The profile is compared as text in every case, so "1984" from a look's name stays text
        // rather than becoming a number.
        EXPECT_EQ(contents.settings.value(text("CameraProfile")), PresetValue(text(test.profile)))
            << test.label;
        EXPECT_FALSE(contents.settings.contains(text("Look"))) << test.label;
        EXPECT_FALSE(contents.settings.contains(text("Amount"))) << test.label;
    }
}

// The title is the first rdf:li of a Name element's rdf:Alt, whatever its xml:lang. A Name element
// without an Alt gives none and falls back to a text Name attribute, while a numeric attribute
// gives no title. The last Name element decides, so a later empty Alt clears an earlier title. An
// empty li gives an empty title rather than none.
TEST(XMPPresetReader, TitleSources) {
    const struct {
        const char* label;
        QByteArray description;
        std::optional<QString> title;
    } cases[] = {
        {"element without alternative",
         "<rdf:Description crs:Exposure2012=\"0\"><crs:Name>Plain</crs:Name></rdf:Description>",
         std::nullopt},
        {"attribute when the element gives none",
         "<rdf:Description crs:Name=\"From Attribute\"><crs:Name>Plain</crs:Name>"
         "</rdf:Description>",
         text("From Attribute")},
        {"numeric attribute", "<rdf:Description crs:Name=\"1984\"/>", std::nullopt},
        {"first item whatever its language",
         "<rdf:Description crs:Name=\"Attr\"><crs:Name><rdf:Alt>"
         "<rdf:li xml:lang=\"de\">Warm DE</rdf:li><rdf:li xml:lang=\"x-default\">Warm</rdf:li>"
         "</rdf:Alt></crs:Name></rdf:Description>",
         text("Warm DE")},
        {"empty item",
         "<rdf:Description crs:Name=\"Attr\"><crs:Name><rdf:Alt><rdf:li/></rdf:Alt></crs:Name>"
         "</rdf:Description>",
         QString()},
        {"last element decides",
         "<rdf:Description><crs:Name><rdf:Alt><rdf:li>First</rdf:li></rdf:Alt></crs:Name>"
         "<crs:Name><rdf:Alt/></crs:Name></rdf:Description>",
         std::nullopt},
    };
    for (const auto& test : cases) {
        const PresetFileContents contents = contentsOf(readDescription(test.description));
        EXPECT_EQ(contents.title, test.title) << test.label;
    }
    const PresetFileContents numeric =
        contentsOf(readDescription("<rdf:Description crs:Name=\"1984\"/>"));
    // The numeric Name attribute gives no title but is still kept as a setting, as the number
    // 1984.
    EXPECT_EQ(numeric.settings.value(text("Name")), PresetValue(1984.0));
}

// An element's value is the first item of its Alt, Seq or Bag, and an empty container gives empty
// text. With an Alt followed by a Seq, the value comes from the Seq. The ToneCurve elements
// holding a Seq become lists: each item splits on commas, parts are trimmed of spaces and tabs,
// and non-numbers and empty parts are dropped. A ToneCurve element holding plain text stays text,
// and elements outside crs are skipped.
TEST(XMPPresetReader, ElementValues) {
    const PresetFileContents contents = contentsOf(readDescription(
        "<rdf:Description>"
        "<crs:Plain>12</crs:Plain>"
        "<crs:Flag>True</crs:Flag>"
        "<crs:Group><rdf:Alt><rdf:li>Film</rdf:li><rdf:li>Other</rdf:li></rdf:Alt></crs:Group>"
        "<crs:EmptySeq><rdf:Seq/></crs:EmptySeq>"
        "<crs:Bagged><rdf:Bag><rdf:li>7</rdf:li></rdf:Bag></crs:Bagged>"
        "<crs:SeqFirst><rdf:Alt><rdf:li>1</rdf:li></rdf:Alt><rdf:Seq><rdf:li>2</rdf:li></rdf:Seq>"
        "</crs:SeqFirst>"
        "<crs:ToneCurveMixed><rdf:Seq><rdf:li>10, x, 20</rdf:li><rdf:li>30,,40</rdf:li>"
        "<rdf:li>\t50 ,\t60\t</rdf:li></rdf:Seq></crs:ToneCurveMixed>"
        "<crs:ToneCurveEmpty><rdf:Seq/></crs:ToneCurveEmpty>"
        "<crs:ToneCurveText>0, 0</crs:ToneCurveText>"
        "<other:Skipped xmlns:other=\"urn:other\">5</other:Skipped>"
        "</rdf:Description>"));
    PresetSettings expected;
    expected.insert(text("Plain"), PresetValue(12.0));
    expected.insert(text("Flag"), PresetValue(true));
    expected.insert(text("Group"), PresetValue(text("Film")));
    expected.insert(text("EmptySeq"), PresetValue(QString()));
    expected.insert(text("Bagged"), PresetValue(7.0));
    expected.insert(text("SeqFirst"), PresetValue(2.0));
    // "10, x, 20", "30,,40" and "\t50 ,\t60\t" give 10, 20, 30, 40, 50 and 60, in item order.
    expected.insert(text("ToneCurveMixed"), list({10, 20, 30, 40, 50, 60}));
    expected.insert(text("ToneCurveEmpty"), list({}));
    expected.insert(text("ToneCurveText"), PresetValue(text("0, 0")));
    EXPECT_EQ(contents.settings, expected);
}

// The element comes after the attribute of the same name, so its value 2 replaces the attribute's
// 1.
TEST(XMPPresetReader, LaterSettingReplacesEarlier) {
    const PresetFileContents contents = contentsOf(readDescription(
        "<rdf:Description crs:Exposure2012=\"1\"><crs:Exposure2012>2</crs:Exposure2012>"
        "</rdf:Description>"));
    EXPECT_EQ(contents.settings.value(text("Exposure2012")), PresetValue(2.0));
}

// A description with no crs content is passed over even though it holds other properties. In the
// chosen description only crs attributes become settings, so xmp:Rating and the unprefixed plain
// attribute are left out and the count is one.
TEST(XMPPresetReader, FindsTheFirstDescriptionWithSettings) {
    const PresetFileContents contents = contentsOf(readDescription(
        "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>\n"
        "<rdf:Description crs:Exposure2012=\"1\" xmp:Rating=\"4\" "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" plain=\"x\"/>"));
    EXPECT_EQ(contents.settings.size(), 1);
    EXPECT_EQ(contents.settings.value(text("Exposure2012")), PresetValue(1.0));

    // A description whose only Camera Raw content is a look still holds the settings.
    const PresetFileContents lookOnly = contentsOf(readDescription(
        "<rdf:Description><crs:Look><rdf:Description crs:Name=\"Adobe Vivid\"/></crs:Look>"
        "</rdf:Description>"));
    // A look alone counts as Camera Raw content, so this description is chosen and its look fills
    // CameraProfile.
    EXPECT_EQ(lookOnly.settings.value(text("CameraProfile")), PresetValue(text("Adobe Vivid")));
}

// Every prefix differs from the usual ones and crs is declared on the description itself; title
// and settings are still found, because names are matched by namespace URI.
TEST(XMPPresetReader, MatchesNamespacesByURINotPrefix) {
    const QByteArray renamed =
        "<a:xmpmeta xmlns:a=\"adobe:ns:meta/\"><r:RDF "
        "xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<r:Description xmlns:cr=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
        "cr:Exposure2012=\"0.25\"><cr:Name><r:Alt><r:li>Renamed</r:li></r:Alt></cr:Name>"
        "</r:Description></r:RDF></a:xmpmeta>";
    const PresetFileContents contents = contentsOf(XMPPresetReader::readBytes(renamed, name));
    EXPECT_EQ(contents.title, text("Renamed"));
    EXPECT_EQ(contents.settings.value(text("Exposure2012")), PresetValue(0.25));
}

// Every case here must be unreadable: crs bound to another URI or never declared, crs content
// outside any description, a description with nothing from crs, unclosed XML, empty bytes and
// non-XML text.
TEST(XMPPresetReader, UnreadableFiles) {
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"crs bound to another namespace",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:crs=\"http://example.com/crs/\"><rdf:Description crs:Exposure2012=\"1\"/>"
         "</rdf:RDF>"},
        {"crs never declared",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description crs:Exposure2012=\"1\"/></rdf:RDF>"},
        {"no description", document("<crs:Exposure2012>1</crs:Exposure2012>")},
        {"description without settings", document("<rdf:Description rdf:about=\"\"/>")},
        {"not well-formed", document("<rdf:Description crs:Exposure2012=\"1\">")},
        {"empty file", ""},
        {"not XML", "s = { }"},
    };
    for (const auto& test : cases) {
        const std::optional<PresetLoadError> error =
            errorOf(XMPPresetReader::readBytes(test.bytes, name));
        ASSERT_TRUE(error) << test.label;
        EXPECT_EQ(error->kind(), PresetLoadError::Kind::unreadable) << test.label;
    }
}

// A hundred thousand nested unprefixed elements sit inside one crs element. The read must still
// finish, and the element's value is the innermost text 7, so the text is found through the whole
// depth.
TEST(XMPPresetReader, DeepNestingDoesNotExhaustTheStack) {
    const int depth = 100000;
    QByteArray deep = "<rdf:Description crs:Exposure2012=\"1\"><crs:Deep>";
    deep += QByteArray("<a>").repeated(depth) + "7" + QByteArray("</a>").repeated(depth);
    deep += "</crs:Deep></rdf:Description>";
    const PresetFileContents contents = contentsOf(readDescription(deep));
    EXPECT_EQ(contents.settings.value(text("Deep")), PresetValue(7.0));
}

}  // namespace
}  // namespace sorvela
