/*
 * Tests reading a rating from sidecar bytes and writing a new one into sidecar files. Reads are
 * static calls that take bytes, a list of paths (synchronous, asynchronous or cancelled), and
 * writes go through the shared instance's setRating and setRatingAsync. Each write is checked two
 * ways: the exact or regex-normalised bytes, where only rating and date values and any added
 * declaration may differ, and the tag set an outside reader, exiftool, reports, which must match
 * apart from rating and date. Other tests pin that unreadable, unparsable or oversized files are
 * left untouched and reported with a reason, and that queued and synchronous writes apply in order
 * without overlapping.
 */
#include <gtest/gtest.h>

#include "platform/CurrentTask.h"
#include "platform/FileSystemError.h"
#include "services/XMPService.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace sorvela {
namespace {

// Declared on rdf:RDF by packet(), so every description it builds can use both prefixes without
// declaring them itself.
const char* const rdfAndXmp =
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"";

// A packet whose only description holds `inside` (attributes, then ">" and children).
QByteArray packet(const QByteArray& descriptionAttributes, const QByteArray& children = {}) {
    // rdf:about comes first and the caller's attributes follow it; with no attributes this leaves
    // a space before "/>", which is still well-formed.
    QByteArray description = "<rdf:Description rdf:about=\"\" " + descriptionAttributes;
    // Empty children choose the self-closing form. Example: packet("",
    // "<xmp:Rating>2</xmp:Rating>") gives a start tag, that child element and
    // "</rdf:Description>".
    description += children.isEmpty() ? QByteArray("/>")
                                      : ">" + children + "</rdf:Description>";
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF " + QByteArray(rdfAndXmp) + ">" +
           description + "</rdf:RDF></x:xmpmeta>";
}

// The value goes between double quotes unchanged, so the table can pass values such as " 4 ", "+2"
// or "four" as they would appear in a file.
QByteArray ratingAttribute(const QByteArray& value) {
    return packet("xmp:Rating=\"" + value + "\"");
}

// What exiftool, a reader no one here wrote, finds in a file: every tag by group.
QJsonObject exiftoolTags(const QString& path) {
    QProcess process;
    // -j asks for JSON, -a keeps duplicate tags, -G1 prefixes each key with its group (as in
    // "XMP-xmp:Rating"), and -n gives numbers rather than printed forms.
    process.start("exiftool", {"-j", "-a", "-G1", "-n", path});
    // A timeout is recorded as a failure, but parsing still goes on with whatever output there is.
    EXPECT_TRUE(process.waitForFinished(30000));
    // The JSON is an array with one object per file; one path was passed, so the first object
    // holds all its tags.
    const QJsonArray array = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QJsonObject tags = array.first().toObject();
    // keys() returns a copy, so removing entries inside the loop is fine. The dropped groups
    // describe the file on disk and the tool itself, which change with any write and would make
    // every before and after comparison differ.
    for (const QString& key : tags.keys()) {
        if (key == "SourceFile" || key.startsWith("System:") || key.startsWith("ExifTool:")) {
            tags.remove(key);
        }
    }
    return tags;
}

// The bytes with rating and metadata date values, and the attributes and declaration a
// write may add, taken out; what remains must not move.
QByteArray withoutRatingAndDate(QByteArray bytes, bool dropDeclaration) {
    QString text = QString::fromUtf8(bytes);
    // Rating values in attribute form (xmp:Rating="1") or element form (<xmp:Rating>5<) become
    // "R", keeping the prefix and delimiter; [^"'<]* stops at the closing quote or the next tag.
    text.replace(QRegularExpression(R"(([\w]+:Rating)(=["']|>)[^"'<]*)"), "\\1\\2R");
    // The same for metadata dates, which become "D", so a new date never counts as a change.
    text.replace(QRegularExpression(R"(([\w]+:MetadataDate)(=["']|>)[^"'<]*)"), "\\1\\2D");
    // Double-quoted rating and date attributes are then removed with their leading whitespace,
    // since a write may add them where there were none. Element forms and single-quoted attributes
    // stay as placeholders and so must stay where they were.
    text.remove(QRegularExpression(R"(\s+[\w]+:(Rating="R"|MetadataDate="D"))"));
    if (dropDeclaration) {
        // Every double-quoted xmp declaration goes, but only when the caller saw the write add
        // one; otherwise declarations are compared like any other text.
        text.remove(QRegularExpression(R"(\s+xmlns:xmp="http://ns.adobe.com/xap/1.0/")"));
    }
    return text.toUtf8();
}

void expectOnlyRatingAndDateChanged(const QByteArray& before, const QByteArray& after,
                                    const std::string& name) {
    // A higher count after the write means it declared the xmp namespace on a description that
    // lacked it; both sides are then normalised alike.
    const bool declared = after.count("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"") >
                          before.count("xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"");
    // Compared as std::string so a failure prints both normalised texts in full.
    EXPECT_EQ(withoutRatingAndDate(before, declared).toStdString(),
              withoutRatingAndDate(after, declared).toStdString())
        << name;
}

TEST(XMPService, ReadsRatingValues) {
    // Each case pairs a packet with the raw value expected: nullopt means rating() gave nothing,
    // and values below zero or above five read as 0 rather than as none. Whitespace and a plus
    // sign are accepted, a trailing line break and decimals are not, and the namespace decides,
    // not the prefix. The first description with a rating wins, its attribute beats its child, and
    // ratings inside nested descriptions are not the outer one's.
    const struct {
        const char* name;
        QByteArray bytes;
        // The raw value of the rating read, or nullopt when none was found.
        std::optional<qint64> expected;
    } cases[] = {
        {"attribute", ratingAttribute("3"), 3},
        {"child element", packet("", "<xmp:Rating>2</xmp:Rating>"), 2},
        {"rejected", ratingAttribute("-1"), 0},
        {"above five", ratingAttribute("7"), 0},
        {"spaces around", ratingAttribute(" 4 "), 4},
        {"tabs around", packet("", "<xmp:Rating>\t5\t</xmp:Rating>"), 5},
        {"plus sign", ratingAttribute("+2"), 2},
        {"decimal", ratingAttribute("4.0"), std::nullopt},
        {"word", ratingAttribute("four"), std::nullopt},
        {"empty", ratingAttribute(""), std::nullopt},
        {"trailing line break", packet("", "<xmp:Rating>4\n</xmp:Rating>"), std::nullopt},
        {"overflow", ratingAttribute("99999999999999999999"), std::nullopt},
        {"huge negative", ratingAttribute("-9223372036854775808"), 0},
        {"no rating", packet(""), std::nullopt},
        {"other prefix",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description xmlns:xap='http://ns.adobe.com/xap/1.0/' xap:Rating='5'/></rdf:RDF>",
         5},
        {"other namespace",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description xmlns:xmp='urn:not-xmp' xmp:Rating='5'/></rdf:RDF>",
         std::nullopt},
        {"first description wins",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><rdf:Description xmp:Rating='1'/>"
         "<rdf:Description xmp:Rating='4'/></rdf:RDF>",
         1},
        {"attribute wins over child",
         packet("xmp:Rating=\"2\"", "<xmp:Rating>5</xmp:Rating>"), 2},
        {"later description when the first has none",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description/><rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
         "<xmp:Rating>3</xmp:Rating></rdf:Description></rdf:RDF>",
         3},
        {"child after a nested description",
         packet("", "<rdf:Description><xmp:Rating>1</xmp:Rating></rdf:Description>"
                    "<rdf:Description xmp:Rating='2'/><xmp:Rating>5</xmp:Rating>"),
         5},
        {"packet wrapper",
         "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n" +
             ratingAttribute("4") + "\n<?xpacket end=\"w\"?>",
         4},
        {"truncated", ratingAttribute("4").chopped(12), std::nullopt},
        {"binary", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), std::nullopt},
        {"empty file", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Rating> rating = XMPService::rating(c.bytes);
        // Turning the result into an optional raw value lets one EXPECT_EQ cover both "no rating"
        // and "this rating", and the message names the failing case.
        const std::optional<qint64> raw =
            rating ? std::optional(rating->rawValue()) : std::nullopt;
        EXPECT_EQ(raw, c.expected) << c.name;
    }
}

TEST(XMPService, ReadRatingsSkipsWhatItCannotUse) {
    QTemporaryDir dir;
    QStringList sidecars;
    QHash<QString, Rating> expected;
    // Each file is written to the temporary folder and listed; expected gets an entry only for a
    // rating above zero, as readRatings leaves zero, rejected and unreadable sidecars out of its
    // map.
    auto add = [&](const QString& name, const QByteArray& bytes, qint64 rating) {
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        sidecars << path;
        if (rating > 0) {
            expected.insert(path, *Rating::fromRawValue(rating));
        }
    };
    add("a.xmp", ratingAttribute("5"), 5);
    add("b.xmp", ratingAttribute("0"), 0);
    add("c.xmp", ratingAttribute("-1"), 0);
    add("d.xmp", "<broken", 0);
    add("e.xmp", packet("", "<xmp:Rating>2</xmp:Rating>"), 2);
    // A missing file, a folder and a named pipe are listed with no expected entry, so each must be
    // skipped, and the pipe must be skipped without waiting for a writer.
    sidecars << dir.filePath("missing.xmp");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xmp"));
    sidecars << dir.filePath("folder.xmp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.xmp")).constData(), 0600), 0);
    sidecars << dir.filePath("pipe.xmp");
    // Larger than any sidecar should be: skipped without being read in.
    const QString huge = dir.filePath("huge.xmp");
    test::writeFile(huge, ratingAttribute("3"));
    // truncate pads the valid packet with zero bytes up to one byte past the limit. Its rating of
    // 3 is not expected, so only the size check may keep it out.
    ASSERT_EQ(::truncate(QFile::encodeName(huge).constData(),
                         XMPService::maximumSidecarSize + 1),
              0);
    sidecars << huge;

    QString shared;
    // Real sidecars join only when shared test data is configured; those rated 0 again have no
    // expected entry.
    if (!test::sharedTestData().isEmpty()) {
        SORVELA_REQUIRE_TESTDATA("xmp-sidecars", shared);
        const struct {
            const char* name;
            qint64 rating;
        } real[] = {{"lightroom6_canon50d_rating1.xmp", 1}, {"photoshop_huawei_rating4.xmp", 4},
                    {"darktable_rating1.jpg.xmp", 1},       {"bridge_camera_raw17_rating0.xmp", 0},
                    {"rating_rejected_minus1.xmp", 0},      {"digikam5_medion_gps.xmp", 0},
                    {"camera_raw_11_canon_eos_6d.xmp", 0}};
        for (const auto& r : real) {
            const QString path = shared + "/" + r.name;
            sidecars << path;
            if (r.rating > 0) {
                expected.insert(path, *Rating::fromRawValue(r.rating));
            }
        }
    }
    EXPECT_EQ(XMPService::readRatings(sidecars), expected);

    // The asynchronous variant must give the same map for the same list; waitUntil polls until the
    // future is finished.
    QFuture<QHash<QString, Rating>> future = XMPService::readRatingsAsync(sidecars);
    ASSERT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), expected);
}

TEST(XMPService, ReadRatingsStopsWhenCancelled) {
    QTemporaryDir dir;
    QStringList sidecars;
    // Every one of the 65 files is readable and rated 3, so any entry in the first result would
    // come from reading after the stop.
    for (int i = 0; i < 65; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.xmp").arg(i));
        test::writeFile(path, ratingAttribute("3"));
        sidecars << path;
    }
    std::stop_source stop;
    // The stop is requested before the call, and the scope makes it the token readRatings sees;
    // the result must be empty, not partial.
    stop.request_stop();
    {
        CurrentTask::Scope scope(stop.get_token());
        EXPECT_TRUE(XMPService::readRatings(sidecars).isEmpty());
    }
    // Outside the scope the same call reads all 65, so the stop applies only while its scope is
    // open.
    EXPECT_EQ(XMPService::readRatings(sidecars).size(), 65);
}

TEST(XMPService, NewSidecarIsTheEmptyPacketWithTheRating) {
    QTemporaryDir dir;
    const QString sidecar = dir.filePath("IMG_0001.xmp");
    // A path with no file yet makes setRating create the sidecar; nullopt means success.
    ASSERT_EQ(XMPService::shared().setRating(*Rating::fromRawValue(3), sidecar), std::nullopt);
    const QString written = QString::fromUtf8(test::readFile(sidecar));
    // The whole file must match: the toolkit name, fixed indentation, the xmp declaration on the
    // description, then the rating and a UTC date to the second ending in Z.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Sorvela\">\n"
            " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
            "xmp:Rating=\"3\" xmp:MetadataDate=\"") +
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)" +
        QRegularExpression::escape("\"/>\n </rdf:RDF>\n</x:xmpmeta>")));
    EXPECT_TRUE(expected.match(written).hasMatch()) << written.toStdString();
    const QJsonObject tags = exiftoolTags(sidecar);
    EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(-1), 3);
    EXPECT_TRUE(tags.contains("XMP-xmp:MetadataDate"));
    // emptyPacket() is the five lines above: four line breaks and none at the end.
    EXPECT_TRUE(XMPService::emptyPacket().count('\n') == 4 &&
                !XMPService::emptyPacket().endsWith('\n'));
}

// Each case is rated 4. In the second-description case the rating changes where it is while the
// date, with a new declaration, goes on the first description; an explicit start and end tag pair
// keeps that form.
TEST(XMPService, SetRatingChangesOnlyRatingAndDate) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        // An empty value means the exact bytes are not pinned and only the normalised and tag
        // checks apply.
        QByteArray expectedWithoutDate;  // "DATE" stands for the new metadata date
    } cases[] = {
        {"Lightroom attribute style",
         "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\"\n"
         "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
         "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
         "   xmp:Rating=\"1\"\n"
         "   xmp:MetadataDate=\"2020-02-07T13:42:03+01:00\">\n"
         "   <dc:subject><rdf:Bag><rdf:li>bird</rdf:li></rdf:Bag></dc:subject>\n"
         "   <!-- kept -->\n"
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>",
         ""},
        {"child element style",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n <rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\r\n  <rdf:Description "
         "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\r\n"
         "   <xmp:Rating>5</xmp:Rating>\r\n   <xmp:CreatorTool>Cam</xmp:CreatorTool>\r\n"
         "  </rdf:Description>\r\n </rdf:RDF>\r\n</x:xmpmeta>\r\n",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n <rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\r\n  <rdf:Description "
         "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:MetadataDate=\"DATE\">\r\n"
         "   <xmp:Rating>4</xmp:Rating>\r\n   <xmp:CreatorTool>Cam</xmp:CreatorTool>\r\n"
         "  </rdf:Description>\r\n </rdf:RDF>\r\n</x:xmpmeta>\r\n"},
        {"other prefix, no declaration added",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns:xap='http://ns.adobe.com/xap/1.0/'><rdf:Description rdf:about=''/></rdf:RDF>",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
         "xmlns:xap='http://ns.adobe.com/xap/1.0/'><rdf:Description rdf:about='' "
         "xap:Rating=\"4\" xap:MetadataDate=\"DATE\"/></rdf:RDF>"},
        {"rating in the second description",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'/>"
         "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
         "xmp:Rating='2'/></rdf:RDF>",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:MetadataDate=\"DATE\"/>"
         "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
         "xmp:Rating='4'/></rdf:RDF>"},
        {"empty element form kept",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
         "rdf:about=''></rdf:Description><rdf:Description/></rdf:RDF></x:xmpmeta>",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
         "rdf:about='' xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\" "
         "xmp:MetadataDate=\"DATE\"></rdf:Description><rdf:Description/></rdf:RDF></x:xmpmeta>"},
    };
    for (const auto& c : cases) {
        const QString sidecar = dir.filePath("case.xmp");
        test::writeFile(sidecar, c.bytes);
        const QJsonObject before = exiftoolTags(sidecar);
        ASSERT_EQ(XMPService::shared().setRating(*Rating::fromRawValue(4), sidecar), std::nullopt)
            << c.name;
        const QByteArray after = test::readFile(sidecar);
        // The date may be written as an attribute or as element text; the captured value replaces
        // "DATE" in the expected bytes.
        const QRegularExpressionMatch date =
            QRegularExpression(R"(MetadataDate(?:="|>)(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ))")
                .match(QString::fromUtf8(after));
        ASSERT_TRUE(date.hasMatch()) << c.name;
        if (!c.expectedWithoutDate.isEmpty()) {
            QByteArray expected = c.expectedWithoutDate;
            expected.replace("DATE", date.captured(1).toUtf8());
            EXPECT_EQ(after.toStdString(), expected.toStdString()) << c.name;
        }
        expectOnlyRatingAndDateChanged(c.bytes, after, c.name);

        QJsonObject tags = exiftoolTags(sidecar);
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(-1), 4) << c.name;
        // Rating and date are removed from both tag sets, so every other tag the outside reader
        // sees must be unchanged.
        for (QJsonObject* object : {&tags, const_cast<QJsonObject*>(&before)}) {
            object->remove("XMP-xmp:Rating");
            object->remove("XMP-xmp:MetadataDate");
        }
        EXPECT_EQ(tags, before) << c.name;
        // The service's own reader must also find the new value in the written bytes.
        EXPECT_EQ(XMPService::rating(after)->rawValue(), 4) << c.name;
    }
}

// U+FEFF is an ordinary name character inside a document; a prefix that begins with it
// must be written and matched with it, or the next write finds no description to rate.
TEST(XMPService, NamesBeginningWithAByteOrderMarkKeepTheirBytes) {
    QTemporaryDir dir;
    const QString sidecar = dir.filePath("IMG_1.xmp");
    // The three bytes are U+FEFF in UTF-8, prefixed here to the namespace prefix and to an element
    // name.
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray before = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                              "<rdf:Description rdf:about='' xmlns:" + bom +
                              "xmp='http://ns.adobe.com/xap/1.0/' " + bom + "xmp:Rating='2'>"
                              "<" + bom + "t>x</" + bom + "t></rdf:Description></rdf:RDF>";
    test::writeFile(sidecar, before);
    EXPECT_EQ(XMPService::rating(before)->rawValue(), 2);
    // Two writes in a row: the second can only find the rating if the first wrote the prefix with
    // its leading bytes.
    for (const int rating : {4, 5}) {
        ASSERT_EQ(XMPService::shared().setRating(*Rating::fromRawValue(rating), sidecar), std::nullopt);
        QByteArray after = test::readFile(sidecar);
        EXPECT_EQ(XMPService::rating(after)->rawValue(), rating);
        // The date varies per run, so its first match is replaced with "DATE" before the byte
        // comparison.
        after.replace(QRegularExpression(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")
                          .match(QString::fromUtf8(after))
                          .captured()
                          .toUtf8(),
                      "DATE");
        QByteArray expected = before;
        // The rating keeps its single-quoted form and the date follows it as a double-quoted
        // attribute under the same prefix, leading bytes included.
        expected.replace(bom + "xmp:Rating='2'",
                         bom + "xmp:Rating='" + QByteArray::number(rating) + "' " + bom +
                             "xmp:MetadataDate=\"DATE\"");
        EXPECT_EQ(after.toStdString(), expected.toStdString());
    }
    // An end tag must match its start tag byte for byte.
    test::writeFile(sidecar, "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description/><" + bom + "t></t></rdf:RDF>");
    EXPECT_TRUE(XMPService::shared().setRating(*Rating::fromRawValue(1), sidecar));
}

TEST(XMPService, SetRatingKeepsRealSidecarsIntact) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("xmp-sidecars", folder);
    QTemporaryDir dir;
    // Every real sidecar is tried with 0 and with 5, each time on a fresh copy of the original, so
    // the writes never build on each other.
    for (const QString& name : QDir(folder).entryList({"*.xmp"}, QDir::Files)) {
        const QByteArray original = test::readFile(folder + "/" + name);
        for (const qint64 value : {0, 5}) {
            const QString sidecar = dir.filePath(name);
            test::writeFile(sidecar, original);
            QJsonObject before = exiftoolTags(sidecar);
            ASSERT_EQ(XMPService::shared().setRating(*Rating::fromRawValue(value), sidecar),
                      std::nullopt)
                << name.toStdString();
            const QByteArray after = test::readFile(sidecar);
            expectOnlyRatingAndDateChanged(original, after, name.toStdString());
            QJsonObject tags = exiftoolTags(sidecar);
            // A rating of 0 must still be written as 0, not dropped, since toInt(-1) would give -1
            // for a missing tag.
            EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(-1), value) << name.toStdString();
            EXPECT_TRUE(tags.contains("XMP-xmp:MetadataDate")) << name.toStdString();
            for (QJsonObject* object : {&tags, &before}) {
                object->remove("XMP-xmp:Rating");
                object->remove("XMP-xmp:MetadataDate");
            }
            EXPECT_EQ(tags, before) << name.toStdString();
        }
    }
}

TEST(XMPService, NeverReplacesWhatItCannotRead) {
    QTemporaryDir dir;
    // Spaces after a valid packet push the file past maximumSidecarSize, so the size alone must
    // make it unreadable.
    const QByteArray huge(XMPService::maximumSidecarSize + 1, ' ');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated.xmp", ratingAttribute("2").chopped(20)},
        {"binary.xmp", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
        {"no-description.xmp", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"},
        {"doctype.xmp", "<!DOCTYPE x [<!ENTITY a 'b'>]><x>&a;</x>"},
        {"huge.xmp", ratingAttribute("2") + huge},
    };
    for (const auto& c : cases) {
        const QString sidecar = dir.filePath(c.name);
        test::writeFile(sidecar, c.bytes);
        const std::optional<XMPError> error =
            XMPService::shared().setRating(*Rating::fromRawValue(1), sidecar);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->code, XMPError::Code::unreadableSidecar) << c.name;
        // The message names the file by its name alone and says it was left untouched.
        EXPECT_EQ(error->localizedDescription().toStdString(),
                  std::string(c.name) + " exists but isn't valid XMP, so it was left untouched.");
        // EXPECT_TRUE on == reports only the failing case name, not the contents of the oversized
        // file.
        EXPECT_TRUE(test::readFile(sidecar) == c.bytes) << c.name;
    }

    // Things that are there but cannot be read are not replaced either; the message gives
    // the system's reason rather than blaming the contents.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.xmp")).constData(), 0600), 0);
    // One link points at nothing and one at itself; neither target may be created or replaced.
    ASSERT_EQ(::symlink("nowhere.xmp", QFile::encodeName(dir.filePath("dangling.xmp")).constData()),
              0);
    ASSERT_EQ(::symlink("loop.xmp", QFile::encodeName(dir.filePath("loop.xmp")).constData()), 0);
    test::writeFile(dir.filePath("plain"), "not a folder");
    const struct {
        const char* name;
        int reason;
    } failures[] = {
        {"folder.xmp", EISDIR},
        {"pipe.xmp", FileSystemError::notAFile},
        {"dangling.xmp", ENOENT},
        {"loop.xmp", ELOOP},
        {"plain/IMG_1.xmp", ENOTDIR},
    };
    // Each gives readFailed, and the message carries the system's reason: errno text from
    // reasonFor, or notAFile for the pipe.
    for (const auto& failure : failures) {
        const std::optional<XMPError> error =
            XMPService::shared().setRating(*Rating::fromRawValue(1), dir.filePath(failure.name));
        ASSERT_TRUE(error.has_value()) << failure.name;
        EXPECT_EQ(error->code, XMPError::Code::readFailed) << failure.name;
        // QFileInfo::fileName keeps only the last part, so "plain/IMG_1.xmp" is reported as
        // "IMG_1.xmp".
        const QString expected = QStringLiteral("Couldn't read \u201C%1\u201D: %2.")
                                     .arg(QFileInfo(failure.name).fileName(),
                                          FileSystemError::reasonFor(failure.reason));
        EXPECT_EQ(error->localizedDescription(), expected) << failure.name;
    }
    // Nothing was replaced: the folder is still a folder, the dangling link is still a link with
    // no target created, and the plain file keeps its bytes.
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.xmp")).isDir());
    EXPECT_TRUE(QFileInfo(dir.filePath("dangling.xmp")).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath("nowhere.xmp")));
    EXPECT_TRUE(test::readFile(dir.filePath("plain")) == "not a folder");
}

TEST(XMPService, ReportsWhyAFileItMayNotReadWasLeftAlone) {
    if (test::isRoot()) {
        GTEST_SKIP() << "runs as root, which may read any file; the folder case covers the "
                        "reported reason";
    }
    QTemporaryDir dir;
    const QString locked = dir.filePath("locked.xmp");
    test::writeFile(locked, ratingAttribute("2"));
    // With no permissions opening fails with EACCES; permissions are restored before any
    // assertion, so the folder can still be removed if one fails.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    const std::optional<XMPError> error =
        XMPService::shared().setRating(*Rating::fromRawValue(1), locked);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, XMPError::Code::readFailed);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Couldn't read \u201Clocked.xmp\u201D: %1.")
                  .arg(QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_TRUE(test::readFile(locked) == ratingAttribute("2"));
}

TEST(XMPService, WriteFailuresAreReported) {
    QTemporaryDir dir;
    // A missing parent folder yields writeFailed, not readFailed, so the failure is reported as
    // one of writing.
    const std::optional<XMPError> error = XMPService::shared().setRating(
        *Rating::fromRawValue(2), dir.filePath("no-such-folder/IMG_1.xmp"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, XMPError::Code::writeFailed);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}

TEST(XMPService, QueuedWritesRunInOrderAndNeverOverlap) {
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared.xmp");
    QList<QFuture<std::optional<XMPError>>> futures;
    for (int i = 0; i < 30; ++i) {
        // Thirty queued writes to one file cycle through 0 to 5; if they run in queue order the
        // last value queued is the one left.
        futures << XMPService::shared().setRatingAsync(*Rating::fromRawValue(i % 6), shared);
    }
    // Synchronous writers on other threads interleave with the queue, never within a write.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Each thread rates only its own file ten times, synchronously, while the queue runs.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const QString own = dir.filePath(QStringLiteral("own%1.xmp").arg(t));
                EXPECT_EQ(XMPService::shared().setRating(*Rating::fromRawValue(t + 1), own),
                          std::nullopt);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // waitUntil polls until every queued future has finished, and fails after its own time limit.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::all_of(futures.begin(), futures.end(),
                           [](const auto& f) { return f.isFinished(); });
    }));
    for (const auto& future : futures) {
        EXPECT_EQ(future.result(), std::nullopt);
    }
    // The last queued value is 29 % 6 = 5.
    EXPECT_EQ(XMPService::rating(test::readFile(shared))->rawValue(), 29 % 6);
    // The outside reader must parse the file and see the same value, so no interleaved write left
    // it malformed.
    EXPECT_EQ(exiftoolTags(shared).value("XMP-xmp:Rating").toInt(-1), 29 % 6);
    for (int t = 0; t < 4; ++t) {
        // Each thread's file keeps that thread's value t + 1, e.g. 3 for t = 2.
        EXPECT_EQ(XMPService::rating(test::readFile(dir.filePath(QStringLiteral("own%1.xmp").arg(t))))
                      ->rawValue(),
                  t + 1);
    }
}

// What quitting relies on: once the wait returns true, every queued write is on disk,
// whether or not anyone looked at its future.
TEST(XMPService, WaitingForQueuedWritesReturnsWhenTheLastIsWritten) {
    QTemporaryDir dir;
    // With nothing queued, a zero timeout still returns true at once.
    EXPECT_TRUE(XMPService::shared().waitForQueuedWrites(std::chrono::milliseconds(0)));
    QStringList sidecars;
    for (int i = 0; i < 40; ++i) {
        sidecars << dir.filePath(QStringLiteral("IMG_%1.xmp").arg(i));
        // The futures are discarded; the wait alone must ensure every write is done.
        XMPService::shared().setRatingAsync(*Rating::fromRawValue(1 + i % 5), sidecars.last());
    }
    // True means every one of the 40 writes has finished, whatever its future.
    ASSERT_TRUE(XMPService::shared().waitForQueuedWrites(std::chrono::seconds(30)));
    for (int i = 0; i < 40; ++i) {
        const std::optional<Rating> written = XMPService::rating(test::readFile(sidecars[i]));
        ASSERT_TRUE(written.has_value()) << sidecars[i].toStdString();
        // 1 + i % 5 spans 1 to 5, e.g. i = 7 gives 3.
        EXPECT_EQ(written->rawValue(), 1 + i % 5);
    }
}

}  // namespace
}  // namespace sorvela
