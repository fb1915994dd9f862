// Sidecars come from other programs and from whoever wrote the card: however one is made,
// reading its rating and rating it cost time and memory in proportion to its size.
#include <gtest/gtest.h>

#include "services/XMPService.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <ctime>

namespace sorvela {
namespace {

const QByteArray rdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const QByteArray xmpNamespace = "http://ns.adobe.com/xap/1.0/";

// Processor time, which a busy machine does not stretch. The sidecars below take a
// fraction of a second; read the slow way they take minutes.
double processorSecondsSince(std::clock_t start) {
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}
constexpr double processorSecondsAllowed = 4.0 * test::slowdown;

QByteArray inPacket(const QByteArray& inside) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + rdfNamespace + "'>" +
           inside + "</rdf:RDF></x:xmpmeta>";
}

TEST(SidecarCost, ManyAttributesOnOneElement) {
    QByteArray description = "<rdf:Description xmlns:xmp='" + xmpNamespace + "'";
    for (int i = 0; i < 50'000; ++i) {
        description += " xmp:Label" + QByteArray::number(i) + "=''";
    }
    description += " xmp:Rating='4'/>";
    const QByteArray sidecar = inPacket(description);

    const std::clock_t start = std::clock();
    EXPECT_EQ(XMPService::rating(sidecar), Rating::fromRawValue(4));
    const std::optional<QByteArray> rated = XMPService::ratedPacket(sidecar, *Rating::fromRawValue(2));
    ASSERT_TRUE(rated);
    EXPECT_EQ(XMPService::rating(*rated), Rating::fromRawValue(2));
    EXPECT_LT(processorSecondsSince(start), processorSecondsAllowed);
}

TEST(SidecarCost, ManyNestedPrefixDeclarations) {
    // Each element binds the next of xmp, xmp1, xmp2, ... to another namespace, so a
    // rating written into the description inside needs a prefix none of them took.
    constexpr int depth = 30'000;
    QByteArray nested;
    for (int i = 0; i < depth; ++i) {
        const QByteArray prefix = i == 0 ? QByteArray("xmp") : "xmp" + QByteArray::number(i);
        nested += "<e xmlns:" + prefix + "='urn:other'>";
    }
    nested += "<rdf:Description/>";
    for (int i = 0; i < depth; ++i) {
        nested += "</e>";
    }
    const QByteArray sidecar = inPacket(nested);

    const std::clock_t start = std::clock();
    const std::optional<QByteArray> rated = XMPService::ratedPacket(sidecar, *Rating::fromRawValue(3));
    ASSERT_TRUE(rated);
    EXPECT_TRUE(rated->contains("xmlns:xmp30000=\"" + xmpNamespace + "\" xmp30000:Rating=\"3\""));
    EXPECT_EQ(XMPService::rating(*rated), Rating::fromRawValue(3));
    EXPECT_LT(processorSecondsSince(start), processorSecondsAllowed);
}

// Reads the rating of a small sidecar, then of a large one, as a scan does, and writes
// the rating found and how much the most memory held grew with the large one.
const bool registered = test::registerChildWork("read-sidecar-rating", [](const QStringList& arguments) {
    XMPService::readRatings({arguments.value(0)});
    const qint64 before = test::ownPeakResidentBytes();
    const Rating rating = XMPService::readRatings({arguments.value(1)}).value(arguments.value(1));
    const qint64 growth = test::ownPeakResidentBytes() - before;
    test::writeFile(arguments.value(2), QByteArray::number(rating.rawValue()) + ' ' +
                                            QByteArray::number(growth));
    return 0;
});

TEST(SidecarCost, ReadingARatingHoldsAFewTimesTheSidecar) {
    if (test::slowdown >= 10) {
        GTEST_SKIP() << "ThreadSanitizer's shadow of every byte touched counts as resident";
    }
    ASSERT_TRUE(registered);
    QTemporaryDir dir;
    QByteArray keywords = "<rdf:Description xmlns:xmp='" + xmpNamespace +
                          "' xmlns:dc='http://purl.org/dc/elements/1.1/' xmp:Rating='5'>"
                          "<dc:subject><rdf:Bag>\n";
    const QByteArray small = inPacket(keywords + "</rdf:Bag></dc:subject></rdf:Description>");
    while (keywords.size() < 16 * 1024 * 1024) {
        keywords += "<rdf:li>keyword " + QByteArray::number(keywords.size()) + "</rdf:li>\n";
    }
    const QByteArray large = inPacket(keywords + "</rdf:Bag></dc:subject></rdf:Description>");
    test::writeFile(dir.filePath("small.xmp"), small);
    test::writeFile(dir.filePath("large.xmp"), large);

    const auto end = test::runChildWithoutQuarantine(
        "read-sidecar-rating",
        {dir.filePath("small.xmp"), dir.filePath("large.xmp"), dir.filePath("result")},
        std::chrono::seconds(20 * test::slowdown));
    ASSERT_TRUE(end && end->exitCode == 0);
    const QList<QByteArray> result = test::readFile(dir.filePath("result")).split(' ');
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], "5");
    // Kept as a document of nodes, it held twenty times its size.
    EXPECT_LT(result[1].toLongLong(), 4 * large.size()) << result[1].toStdString();
}

// Rates the sidecar named by the first argument as a copy job does (the file itself is
// left as it is), and writes whether the rating went in and how much the most memory held
// grew meanwhile.
const bool ratingRegistered =
    test::registerChildWork("rate-sidecar", [](const QStringList& arguments) {
        XMPService::ratedPacket(XMPService::emptyPacket(), *Rating::fromRawValue(1));
        const qint64 before = test::ownPeakResidentBytes();
        const auto rated = XMPService::ratedContents(arguments.value(0), *Rating::fromRawValue(4));
        const qint64 growth = test::ownPeakResidentBytes() - before;
        const QByteArray* bytes = std::get_if<QByteArray>(&rated);
        const bool ratingIn = bytes && bytes->contains("xmp:Rating='4'");
        test::writeFile(arguments.value(1),
                        QByteArray::number(ratingIn) + ' ' + QByteArray::number(growth));
        return 0;
    });

TEST(SidecarCost, RatingHoldsAFewTimesTheSidecar) {
    if (test::slowdown >= 10) {
        GTEST_SKIP() << "ThreadSanitizer's shadow of every byte touched counts as resident";
    }
    ASSERT_TRUE(ratingRegistered);
    QTemporaryDir dir;
    // 2,000,000 empty elements, beside the description and inside it.
    QByteArray elements;
    for (int i = 0; i < 125'000; ++i) {
        elements += "<a/><a/><a/><a/>";
    }
    const QByteArray sidecar =
        inPacket(elements + "<rdf:Description xmlns:xmp='" + xmpNamespace + "' xmp:Rating='2'>" +
                 elements + "</rdf:Description>" + elements + elements);
    test::writeFile(dir.filePath("large.xmp"), sidecar);

    const auto end = test::runChildWithoutQuarantine(
        "rate-sidecar", {dir.filePath("large.xmp"), dir.filePath("result")},
        std::chrono::seconds(60 * test::slowdown));
    ASSERT_TRUE(end && end->exitCode == 0);
    const QList<QByteArray> result = test::readFile(dir.filePath("result")).split(' ');
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], "1");
    // The read, the text the document keeps, the new contents: three times the file.
    // Kept as a document of all its nodes, it held some seventy times its size.
    EXPECT_LT(result[1].toLongLong(), 5 * sidecar.size()) << result[1].toStdString();
}

}  // namespace
}  // namespace sorvela
