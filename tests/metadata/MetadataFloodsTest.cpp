// Metadata in numbers no writer reaches, which exiv2 (or our reading of what it gives)
// would take minutes over, unstoppably: JPEG segments by the thousand, an XMP packet of a
// RAW file with tens of thousands of properties, IPTC keywords by the hundred thousand.
// Each file is read at once, with what writers put there still read as before.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "platform/Exiv2StillImage.h"
#include "platform/ImageProperties.h"
#include "support/ChildProcess.h"
#include "support/GeneratedHeif.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using test::bigEndian16;

template <class Integer>
QByteArray littleEndian(Integer value) {
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A little-endian TIFF structure whose first directory holds `entries` (tag, type and
// value), each value stored after the directory.
QByteArray tiff(const QList<std::tuple<quint16, quint16, QByteArray>>& entries) {
    const quint32 valuesAt = quint32(8 + 2 + entries.size() * 12 + 4);
    QByteArray directory = littleEndian(quint16(entries.size()));
    QByteArray values;
    for (const auto& [tag, type, value] : entries) {
        directory += littleEndian(tag) + littleEndian(type) + littleEndian(quint32(value.size()));
        if (value.size() <= 4) {
            directory += value.leftJustified(4, '\0');
        } else {
            directory += littleEndian(valuesAt + quint32(values.size()));
            values += value;
        }
    }
    return QByteArray("II*\0", 4) + littleEndian(quint32(8)) + directory +
           littleEndian(quint32(0)) + values;
}

constexpr quint16 ascii = 2;
constexpr quint16 undefined = 7;

QByteArray segment(uchar marker, const QByteArray& payload) {
    return QByteArray(1, '\xFF') + char(marker) + bigEndian16(quint16(payload.size() + 2)) +
           payload;
}

// A small JPEG with `exif` (a TIFF structure) as its Exif segment, and `segments` after it.
QByteArray jpegWithExif(const QByteArray& exif, const QByteArray& segments = {}) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return jpeg.left(2) + segment(0xE1, QByteArray("Exif\0\0", 6) + exif) + segments + jpeg.mid(2);
}

// A small JPEG whose Exif names its maker, with `segments` between the Exif and the frame.
QByteArray photoWith(const QByteArray& segments) {
    return jpegWithExif(tiff({{0x010F, ascii, QByteArray("Sorvela", 8)}}), segments);
}

QByteArray iccChunks(int count) {
    QByteArray chunks;
    for (int i = 0; i < count; ++i) {
        // Numbered 1 to 255 over and over, of a profile that never says how many it has.
        chunks += segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(i % 255 + 1) + '\0' + "abcd");
    }
    return chunks;
}

QByteArray photoshopSegments(int count) {
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        // Each ends in a resource the next goes on with, so they never make a whole.
        segments += segment(0xED, QByteArray("Photoshop 3.0", 14) + "wxyz8BIM" +
                                      QByteArray::fromHex("03ed000000000004"));
    }
    return segments;
}

// exiv2 takes a JPEG's segments only while they stay within what writers write; one
// past that is read by our own walk of it, which gives its Exif and its size.
TEST(MetadataFloods, Exiv2ReadsTheSegmentsOfAJpegOnlyWithinWhatWritersWrite) {
    QTemporaryDir dir;
    ImageProperties::initialize();
    const struct {
        const char* name;
        QByteArray segments;
        bool readByExiv2;
    } cases[] = {
        {"ICC-255.JPG", iccChunks(255), true},
        {"ICC-256.JPG", iccChunks(256), false},
        {"PHOTOSHOP-4.JPG", photoshopSegments(4), true},
        {"PHOTOSHOP-5.JPG", photoshopSegments(5), false},
        // exiv2 reads a length after it, and so steps elsewhere from there on.
        {"RESTART-MARKER.JPG", QByteArray("\xFF\xD0", 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        test::writeFile(path, photoWith(c.segments));
        EXPECT_EQ(openExiv2StillImage(path).get() != nullptr, c.readByExiv2);
        const auto properties = ImageProperties::read(path, false);
        ASSERT_TRUE(properties.has_value());
        EXPECT_EQ(properties->value("{TIFF}").toMap().value("Make"), "Sorvela");
        EXPECT_EQ(properties->value("PixelWidth"), qint64(64));
    }
}

// An XMP packet whose "<" and "=" (one at least for each property) pass the bound is not
// handed to exiv2, which reads the rest of the file as ever; one of fewer properties is,
// however long its values.
TEST(MetadataFloods, AnXmpPacketOfARawFileWithTooManyPropertiesIsNotParsed) {
    QTemporaryDir dir;
    const auto packet = [](const QByteArray& more) {
        return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
               "rdf:about='' xmlns:aux='http://ns.adobe.com/exif/1.0/aux/' "
               "xmlns:a='urn:a' aux:Lens='Sorvela Lens'" +
               more + "/></rdf:RDF></x:xmpmeta>";
    };
    QByteArray manyProperties;
    for (int i = 0; i < 10000; ++i) {
        manyProperties += " a:p" + QByteArray::number(i) + "='1'";
    }
    const struct {
        const char* name;
        QByteArray packet;
        bool parsed;
    } cases[] = {
        {"FEW.NEF", packet({}), true},
        {"LONG-VALUE.DNG", packet(" a:note='" + QByteArray(300 * 1024, 'x') + "'"), true},
        {"MANY.NEF", packet(manyProperties), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        test::writeFile(
            path, tiff({{0x010F, ascii, QByteArray("Sorvela", 8)}, {700, undefined, c.packet}}));
        const auto properties = ImageProperties::read(path, true);
        ASSERT_TRUE(properties.has_value());
        EXPECT_EQ(properties->value("{TIFF}").toMap().value("Make"), "Sorvela");
        EXPECT_EQ(properties->value("{ExifAux}").toMap().value("LensModel").toString(),
                  c.parsed ? "Sorvela Lens" : "");
    }
}

constexpr int keywordCount = 200000;

// Reads the keywords of the file named by the argument: exits 0 when they are all there,
// in their order.
[[maybe_unused]] const bool keywordsRead =
    test::registerChildWork("read-keywords", [](const QStringList& arguments) {
        const auto properties = ImageProperties::read(arguments.value(0), false);
        const QVariantList keywords =
            properties ? properties->value("{IPTC}").toMap().value("Keywords").toList()
                       : QVariantList();
        if (keywords.size() != keywordCount) {
            return 1;
        }
        for (int i = 0; i < keywordCount; ++i) {
            if (keywords[i] != QString(QChar('a' + i % 26))) {
                return 2;
            }
        }
        return 0;
    });

// Each IPTC list is built in one pass: 200,000 keywords take a moment, not the hours of
// copying the list for every keyword. Read in a process of its own, so that a read that
// never ends in good time fails the test instead of holding it.
TEST(MetadataFloods, IptcKeywordsAreReadInOnePass) {
    QTemporaryDir dir;
    QByteArray records;
    for (int i = 0; i < keywordCount; ++i) {
        records += QByteArray::fromHex("1c0219") + bigEndian16(1) + char('a' + i % 26);
    }
    const QString path = dir.filePath("KEYWORDS.TIF");
    test::writeFile(path, tiff({{0x83BB, undefined, records}}));
    const pid_t child = test::startChild("read-keywords", {path});
    ASSERT_GT(child, 0);
    const auto end = test::waitForChild(child, std::chrono::seconds(20 * test::slowdown));
    ASSERT_TRUE(end.has_value()) << "the keywords are still being read";
    EXPECT_EQ(end->exitCode, 0);
}

// A TIFF structure naming its maker, whose Exif and GPS directories hold `entries`
// entries each (numbers and texts, of unknown tags and known ones) of `valueSize` bytes:
// all naming one block, or each a block of its own.
QByteArray exifOfLargeValues(int entries, int valueSize, bool oneBlock) {
    const quint32 directoriesAt = 8 + 2 + 3 * 12 + 4;
    const quint32 directorySize = 2 + entries * 12 + 4;
    const quint32 makeAt = directoriesAt + 2 * directorySize;
    const quint32 valuesAt = makeAt + 8;
    const auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
        return littleEndian(tag) + littleEndian(type) + littleEndian(count) + littleEndian(value);
    };
    QByteArray file = QByteArray("II*\0", 4) + littleEndian(quint32(8));
    file += littleEndian(quint16(3)) + entry(0x010F, ascii, 8, makeAt) +
            entry(0x8769, 4, 1, directoriesAt) +
            entry(0x8825, 4, 1, directoriesAt + directorySize) + littleEndian(quint32(0));
    quint32 valueAt = valuesAt;
    for (const quint16 firstTag : {quint16(0x9000), quint16(0x0000)}) {
        file += littleEndian(quint16(entries));
        for (int i = 0; i < entries; ++i) {
            const bool isText = i % 2 == 1;
            file += entry(quint16(firstTag + i), isText ? ascii : 1, quint32(valueSize), valueAt);
            valueAt += oneBlock ? 0 : quint32(valueSize);
        }
        file += littleEndian(quint32(0));
    }
    return file + QByteArray("Sorvela", 8) +
           QByteArray(oneBlock ? valueSize : 2 * entries * valueSize, 'A');
}

// Reads a small photo, then the file named by the argument, and writes whether its maker
// was read and how much the most memory held grew with it.
[[maybe_unused]] const bool floodRead =
    test::registerChildWork("read-exif-flood", [](const QStringList& arguments) {
        ImageProperties::read(arguments.value(0), false);
        const qint64 before = test::ownPeakResidentBytes();
        const auto properties = ImageProperties::read(arguments.value(1), true);
        const qint64 growth = test::ownPeakResidentBytes() - before;
        const bool makeRead =
            properties && properties->value("{TIFF}").toMap().value("Make") == "Sorvela";
        test::writeFile(arguments.value(2),
                        QByteArray::number(makeRead) + ' ' + QByteArray::number(growth));
        return 0;
    });

// The map takes what the views show of each entry, not every value of every entry, and
// exiv2 is shown no more entries than the bytes of the file make: a JPEG of 64 KB and a
// RAW file of a megabyte whose entries all name one block took gigabytes.
TEST(MetadataFloods, LargeExifValuesAreReadInAFewMegabytes) {
    if (test::slowdown >= 10) {
        GTEST_SKIP() << "ThreadSanitizer's shadow of every byte touched counts as resident";
    }
    QTemporaryDir dir;
    test::writeFile(dir.filePath("small.jpg"), photoWith({}));
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        // As many entries as a directory may hold, all naming one block.
        {"FLOOD.JPG", jpegWithExif(exifOfLargeValues(256, 59'000, true))},
        {"FLOOD.DNG", exifOfLargeValues(256, 1024 * 1024, true)},
        // Each entry a block of its own: the file names each byte once.
        {"LARGE-VALUES.DNG", exifOfLargeValues(4, 512 * 1024, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir.filePath(c.name), c.contents);
        const auto end = test::runChildWithoutQuarantine(
            "read-exif-flood",
            {dir.filePath("small.jpg"), dir.filePath(c.name), dir.filePath("result")},
            std::chrono::seconds(60 * test::slowdown));
        ASSERT_TRUE(end && end->exitCode == 0);
        const QList<QByteArray> result = test::readFile(dir.filePath("result")).split(' ');
        ASSERT_EQ(result.size(), 2);
        EXPECT_EQ(result[0], "1");
        EXPECT_LT(result[1].toLongLong(), 24 * 1024 * 1024) << result[1].toStdString();
    }
}

}  // namespace
}  // namespace sorvela
