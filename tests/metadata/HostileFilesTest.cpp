// Damaged files that once made a metadata or image library spin forever or grow without
// bound. Each must come back at once with no image.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "models/MediaKind.h"
#include "platform/Exiv2StillImage.h"
#include "platform/ImageEncoder.h"
#include "platform/ImageProperties.h"
#include "platform/X3fDirectory.h"
#include "platform/imagesource/Cr3Container.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HeifItemLayout.h"
#include "services/DecodeSteps.h"
#include "services/MetadataService.h"
#include "support/ChildProcess.h"
#include "support/GeneratedHeif.h"
#include "support/GeneratedHevc.h"
#include "support/TestSupport.h"
#include "support/VideoReading.h"
#include "utilities/ImageDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sorvela {
namespace {

using test::bigEndian16;
using test::bigEndian32;
using test::box;
using test::CodedTile;
using test::fullBox;
using test::heifDerived;
using test::heifGrid;
using test::hevcTile;
using test::Tiles;

// A box header claiming a 64-bit size (1) whose following size field says 0: a box that
// never ends, so a parser that trusts it never moves on.
QByteArray endlessBox(const char* type, qsizetype contentBytes) {
    return QByteArray::fromHex("00000001") + type + QByteArray(contentBytes, '\0');
}

// 81 bytes that exiv2 reads as QuickTime: a file-type box claiming four gigabytes, which
// its reader walks four bytes at a time, storing every step.
QByteArray loopingQuickTime() {
    QByteArray bytes = QByteArray::fromHex("fffffff0") + "ftyp" + "qt  " + QByteArray(4, '\0');
    bytes += box("moov", box("trak", QByteArray(8, '\0')));
    return bytes.leftJustified(81, '\0');
}

// A 16 KB CR3 whose handler box inside the movie box never ends: LibRaw's CR3 parser
// loops on it forever, for the thumbnail and the metadata alike.
QByteArray cr3WithImpossibleBoxSizes() {
    const QByteArray fileType = box("ftyp", QByteArray("crx ") + QByteArray::fromHex("00000001") + "crx isom");
    const QByteArray movie = box("moov", box("trak", box("mdia", endlessBox("hdlr", 25))));
    return (fileType + movie).leftJustified(16 * 1024, '\0');
}

QByteArray littleEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A box whose 64-bit size field says `size`, whatever it holds.
QByteArray boxOfSize(const char* type, quint64 size, const QByteArray& content) {
    QByteArray bytes = bigEndian32(1) + type + QByteArray(8, '\0') + content;
    qToBigEndian(size, bytes.data() + 8);
    return bytes;
}

QByteArray cr3FileType() {
    return box("ftyp", QByteArray("crx ") + bigEndian32(1) + "crx isom");
}

// Canon's metadata box inside "moov", holding `items` after its identifier.
QByteArray canonMetadata(const QByteArray& items) {
    return box("uuid", QByteArray::fromHex("85c0b687820f11e08111f4ce462b6a48") + items);
}

// The raw track of a CR3, down to the sample entry holding `inSampleEntry` after its
// fixed fields.
QByteArray rawTrack(const QByteArray& inSampleEntry) {
    const QByteArray sampleEntry = box("CRAW", QByteArray(82, '\0') + inSampleEntry);
    const QByteArray descriptions = box("stsd", QByteArray(4, '\0') + bigEndian32(1) + sampleEntry);
    return box("trak", box("mdia", box("minf", box("stbl", descriptions))));
}

// Boxes that claim no size at all, the 32-bit way (which means "to the end" only at the
// top level) and the 64-bit way (which means nothing anywhere).
QByteArray zeroSizeBox() {
    return bigEndian32(0) + "free" + QByteArray(8, '\0');
}
QByteArray zeroSize64Box() {
    return boxOfSize("free", 0, QByteArray(8, '\0'));
}

TEST(HostileFiles, ReturnAtOnceWithNoImage) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool isRaw;
    };
    const Case cases[] = {
        {"LOOP.jpg", loopingQuickTime(), false},
        {"LOOP.heic", loopingQuickTime(), false},
        {"LOOP.CR3", loopingQuickTime(), true},
        {"LOOP.NEF", loopingQuickTime(), true},
        {"DAMAGED.CR3", cr3WithImpossibleBoxSizes(), true},
        {"DAMAGED.jpg", cr3WithImpossibleBoxSizes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        test::writeFile(path, c.bytes);
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path, 256));
        EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path));
        const auto properties = ImageProperties::read(path, c.isRaw);
        EXPECT_TRUE(!properties || !properties->contains("{Exif}"));
        const auto summary = MetadataService::shared().exif(path).result();
        EXPECT_TRUE(!summary || !summary->captureDate);
    }
}

TEST(HostileFiles, Exiv2NeverReadsAFileWithItsVideoReaders) {
    QTemporaryDir dir;
    const QString path = dir.filePath("IMG_0001.JPG");
    test::writeFile(path, loopingQuickTime());
    ImageProperties::initialize();
    EXPECT_EQ(openExiv2StillImage(path).get(), nullptr);
    EXPECT_TRUE(isExiv2VideoType(22));
}

TEST(HostileFiles, Cr3BoxesMustNestWithinTheirParentsAndTheFile) {
    QTemporaryDir dir;
    const QByteArray fileType = box("ftyp", QByteArray("crx ") + QByteArray(4, '\0') + "crx ");
    QByteArray overlong = box("trak", box("mdia", QByteArray(8, '\0')));
    qToBigEndian<quint32>(400, overlong.data() + 8);  // mdia claims more than trak holds
    struct Case {
        const char* name;
        QByteArray bytes;
        Cr3Container::Layout layout;
    };
    const Case cases[] = {
        {"sound", fileType + box("moov", box("trak", box("mdia", box("mdhd", QByteArray(8, '\0'))))) +
                      QByteArray::fromHex("00000000") + "mdat" + QByteArray(100, 'x'),
         Cr3Container::Layout::sound},
        {"child too long", fileType + box("moov", overlong) + QByteArray(1000, '\0'),
         Cr3Container::Layout::damaged},
        {"box past the end", fileType + QByteArray::fromHex("00100000") + "moov" + QByteArray(64, '\0'),
         Cr3Container::Layout::damaged},
        {"box shorter than its header", fileType + QByteArray::fromHex("00000004") + "free" + QByteArray(64, '\0'),
         Cr3Container::Layout::damaged},
        {"endless box", cr3WithImpossibleBoxSizes(), Cr3Container::Layout::damaged},
        {"not a CR3", loopingQuickTime(), Cr3Container::Layout::notCr3},
        // LibRaw walks every box of its container types, at any depth, and never gets past
        // one that claims no size.
        {"zero size in CCTP", cr3FileType() + box("moov", canonMetadata(box("CCTP", QByteArray(12, '\0') + zeroSizeBox()))),
         Cr3Container::Layout::damaged},
        {"64-bit zero size in CCTP", cr3FileType() + box("moov", canonMetadata(box("CCTP", QByteArray(12, '\0') + zeroSize64Box()))),
         Cr3Container::Layout::damaged},
        {"zero size in the raw sample entry", cr3FileType() + box("moov", rawTrack(zeroSize64Box())),
         Cr3Container::Layout::damaged},
        {"zero size in an edit list", cr3FileType() + box("moov", box("trak", box("edts", zeroSize64Box()))),
         Cr3Container::Layout::damaged},
        {"zero size in a top-level skip box", cr3FileType() + box("skip", zeroSizeBox()),
         Cr3Container::Layout::damaged},
        {"64-bit zero size at the top level", cr3FileType() + zeroSize64Box() + QByteArray(64, '\0'),
         Cr3Container::Layout::damaged},
        {"CCTP shorter than its own fields", cr3FileType() + box("moov", canonMetadata(box("CCTP", QByteArray(4, '\0')))),
         Cr3Container::Layout::damaged},
        {"size wrapping the offset at the top level",
         cr3FileType() + box("moov", box("trak", QByteArray(8, '\0'))) +
             boxOfSize("mdat", 0xFFFFFFFFFFFFFFF8ULL, QByteArray(64, 'x')),
         Cr3Container::Layout::damaged},
        // Boxes LibRaw does not descend into may hold anything.
        {"zero size in user data", cr3FileType() + box("moov", box("udta", zeroSizeBox())),
         Cr3Container::Layout::sound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString(c.name) + ".CR3");
        test::writeFile(path, c.bytes);
        EXPECT_EQ(Cr3Container::layoutOf(path), c.layout);
    }
    QString real;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_r6_pruned.cr3", real);
    EXPECT_EQ(Cr3Container::layoutOf(real), Cr3Container::Layout::sound);
    QString m50;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_m50_stripped.cr3", m50);
    EXPECT_EQ(Cr3Container::layoutOf(m50), Cr3Container::Layout::sound);
}

// The folder of small hostile card files shared beside the project; empty when absent.
QString sharedHostileFiles() {
    const QFileInfo folder(QStringLiteral(SORVELA_SOURCE_DIR "/../shared/hostile"));
    return folder.isDir() ? folder.canonicalFilePath() : QString();
}

// What the app reads of a file on a card: its capture facts, the quick thumbnail stored
// in it, the grid's thumbnail (a null one shows "Can't Preview") and the loupe's decode.
struct Reads {
    bool metadata = false;
    bool quickThumbnail = false;
    bool gridThumbnail = false;
    bool fullDecode = false;
};

Reads readAsTheAppDoes(const QString& path) {
    Reads reads;
    reads.metadata = MetadataService::readExif(path).has_value();
    reads.quickThumbnail = ImageDecoder::embeddedThumbnail(path).has_value();
    reads.gridThumbnail = !DecodeSteps{}.displayImage(path, 256).isNull();
    reads.fullDecode = ImageDecoder::decodeOriginal(path).has_value();
    if (MediaKinds::ofPath(path) == MediaKind::video) {
        test::readVideo(path);
    }
    return reads;
}

// The reads of one file, made in a process of their own: the exit code carries what they
// found, one bit for each read, above a mark that no sanitizer's or crash's exit code
// shares.
constexpr int readsExitMark = 64;

[[maybe_unused]] const bool readsInAChild =
    test::registerChildWork("read-as-the-app-does", [](const QStringList& arguments) {
        const Reads reads = readAsTheAppDoes(arguments.value(0));
        return readsExitMark | int(reads.metadata) | int(reads.quickThumbnail) << 1 |
               int(reads.gridThumbnail) << 2 | int(reads.fullDecode) << 3;
    });

// What the reads of each of `paths` found and the most memory they held at once, each
// file in a process of its own (a few at a time), so that neither the test program nor
// another file counts. The reads take a fraction of a second; reads still going after
// many times that are stuck in a parser that never returns, and fail the test.
struct MeasuredReads {
    Reads reads;
    qint64 peakMemoryBytes = 0;
};

std::optional<MeasuredReads> measuredEnd(pid_t child, const QString& path) {
    if (child < 0) {
        ADD_FAILURE() << "could not start a process for " << path.toStdString();
        return std::nullopt;
    }
    const auto end = test::waitForChild(child, std::chrono::seconds(20 * test::slowdown));
    if (!end) {
        ADD_FAILURE() << "reading " << path.toStdString() << " has not returned: a reader stalls on it";
        return std::nullopt;
    }
    if ((end->exitCode & ~15) != readsExitMark) {
        ADD_FAILURE() << "reading " << path.toStdString() << " ended the process (" << end->exitCode << ")";
        return std::nullopt;
    }
    MeasuredReads measured;
    measured.reads.metadata = end->exitCode & 1;
    measured.reads.quickThumbnail = end->exitCode & 2;
    measured.reads.gridThumbnail = end->exitCode & 4;
    measured.reads.fullDecode = end->exitCode & 8;
    measured.peakMemoryBytes = end->peakResidentBytes;
    return measured;
}

std::vector<std::optional<MeasuredReads>> readsInProcessesOfTheirOwn(const QStringList& paths) {
    constexpr qsizetype atOnce = 8;
    std::vector<std::optional<MeasuredReads>> measured;
    for (qsizetype first = 0; first < paths.size(); first += atOnce) {
        const QStringList batch = paths.mid(first, atOnce);
        std::vector<pid_t> children;
        for (const QString& path : batch) {
            children.push_back(test::startChild("read-as-the-app-does", {path}));
        }
        for (qsizetype i = 0; i < batch.size(); ++i) {
            measured.push_back(measuredEnd(children[size_t(i)], batch[i]));
        }
    }
    return measured;
}

// Far above what reading a small file costs (the test program itself, under the
// sanitizers, holds a few hundred megabytes), far below decoding any of these files'
// declared images.
constexpr qint64 memoryCeiling = 1024LL * 1024 * 1024;

QByteArray gunzip(const QByteArray& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return {};
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    QByteArray unpacked;
    char buffer[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        unpacked.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? unpacked : QByteArray();
}

QByteArray jpegOf(QSize size, bool progressive) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A small JPEG whose Exif block stores `thumbnail` as its thumbnail.
QByteArray jpegWithExifThumbnail(const QByteArray& thumbnail) {
    const auto u16 = [](quint16 value) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian32(8);
    tiff += u16(0) + littleEndian32(14);  // an empty first directory, then the thumbnail's
    tiff += u16(2);
    tiff += u16(0x0201) + u16(4) + littleEndian32(1) + littleEndian32(44);
    tiff += u16(0x0202) + u16(4) + littleEndian32(1) + littleEndian32(quint32(thumbnail.size()));
    tiff += littleEndian32(0) + thumbnail;
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray photo = jpegOf(QSize(64, 48), false);
    return photo.left(2) + "\xFF\xE1" + bigEndian16(quint16(exif.size() + 2)) + exif + photo.mid(2);
}

// An X3F file whose only section is a property list of `table` (name and value offsets,
// in characters) over `characters`.
QByteArray x3fWithProperties(const QList<std::pair<quint32, quint32>>& table,
                             const QString& characters) {
    QByteArray file = QByteArray("FOVb") + littleEndian32(0x00020002);
    file = file.leftJustified(28, '\0') + littleEndian32(640) + littleEndian32(480) + littleEndian32(0);
    file = file.leftJustified(64, '\0');
    const quint32 listAt = quint32(file.size());
    QByteArray list = QByteArray("SECp") + littleEndian32(0x00020000) +
                      littleEndian32(quint32(table.size())) + littleEndian32(0) + littleEndian32(0) +
                      littleEndian32(quint32(characters.size()));
    for (const auto& [name, value] : table) {
        list += littleEndian32(name) + littleEndian32(value);
    }
    list += QByteArray(reinterpret_cast<const char*>(characters.utf16()), characters.size() * 2);
    file += list;
    const quint32 directoryAt = quint32(file.size());
    file += QByteArray("SECd") + littleEndian32(0x00020000) + littleEndian32(1) +
            littleEndian32(listAt) + littleEndian32(quint32(list.size())) + "PROP";
    return file + littleEndian32(directoryAt);
}

// A HEIF file whose item locations list 4,096 items of 65,535 extents each, every extent
// taking no bytes at all.
QByteArray heifWithEndlessExtents() {
    QByteArray items;
    for (quint16 id = 1; id <= 4096; ++id) {
        items += bigEndian16(id) + bigEndian16(0) + bigEndian16(0xFFFF);
    }
    const QByteArray locations = fullBox("iloc", 0, QByteArray(2, '\0') + bigEndian16(4096) + items);
    const QByteArray meta = fullBox("meta", 0, fullBox("iinf", 0, bigEndian16(0)) + locations);
    return box("ftyp", QByteArray("heic") + bigEndian32(0) + "mif1heic") + meta;
}

// A QuickTime movie whose track header claims nearly 2^64 bytes.
QByteArray movieWithOverflowingTrackHeader() {
    const QByteArray header = boxOfSize("tkhd", 0xFFFFFFFFFFFFFFF0ULL, QByteArray(84, '\0'));
    return box("ftyp", QByteArray("qt  ") + bigEndian32(0)) + box("moov", box("trak", header));
}

// A HEIF photo that is one `tile`, whose thumbnail item's data is 65,535 empty units in
// 65,534 extents, nearly the most an item may have: 787 KB.
QByteArray heifWithThumbnailInManyExtents(const CodedTile& tile) {
    constexpr int extents = 65534;
    constexpr quint32 thumbnailBytes = 65535 * 4;  // every unit's length says 0
    const auto u8 = [](int value) { return QByteArray(1, char(value)); };
    const auto meta = [&](quint32 dataAt) {
        const auto entry = [](quint16 id) {
            return fullBox("infe", 2,
                           bigEndian16(id) + bigEndian16(0) + "hvc1" + QByteArray(1, '\0'));
        };
        QByteArray locations = bigEndian16(2) + bigEndian16(1) + bigEndian16(0) + bigEndian16(0) +
                               bigEndian16(1) + bigEndian32(dataAt) +
                               bigEndian32(quint32(tile.data.size()));
        locations += bigEndian16(2) + bigEndian16(0) + bigEndian16(0) + bigEndian16(extents);
        const quint32 thumbnailAt = dataAt + quint32(tile.data.size());
        for (int e = 0; e < extents; ++e) {
            const quint32 length = e == 0 ? 8 : 4;
            const quint32 at = e == 0 ? 0 : quint32(4 + 4 * e);
            locations += bigEndian32(thumbnailAt + at) + bigEndian32(length);
        }
        const auto extent = [](int side) {
            return fullBox("ispe", 0, bigEndian32(quint32(side)) + bigEndian32(quint32(side)));
        };
        const QByteArray associations = bigEndian16(1) + u8(2) + u8(0x81) + u8(2) +
                                        bigEndian16(2) + u8(2) + u8(0x81) + u8(3);
        return fullBox(
            "meta", 0,
            fullBox("hdlr", 0, QByteArray(4, '\0') + "pict" + QByteArray(13, '\0')) +
                fullBox("pitm", 0, bigEndian16(1)) +
                fullBox("iinf", 0, bigEndian16(2) + entry(1) + entry(2)) +
                fullBox("iref", 0, box("thmb", bigEndian16(2) + bigEndian16(1) + bigEndian16(1))) +
                fullBox("iloc", 1, u8(0x44) + u8(0) + locations) +
                box("iprp", box("ipco", tile.configuration + extent(tile.side) + extent(256)) +
                                fullBox("ipma", 0, bigEndian32(2) + associations)));
    };
    const QByteArray fileType = box("ftyp", QByteArray("heic") + bigEndian32(0) + "mif1heic");
    const qsizetype metaSize = meta(0).size();
    return fileType + meta(quint32(fileType.size() + metaSize + 8)) +
           box("mdat", tile.data + QByteArray(thumbnailBytes, '\0'));
}

// A HEIF file whose photo is one `tile` laid on a canvas `canvasSide` pixels square, an
// overlay whose properties say it is `declaredSide` pixels square, with `metaPadding`
// bytes of nothing in its boxes.
QByteArray heifOverlay(const CodedTile& tile, int canvasSide, int declaredSide,
                       qsizetype metaPadding = 0) {
    // Version 0 with 32-bit sizes, an opaque black fill, the canvas, then the tile's place.
    const QByteArray description = QByteArray::fromHex("0001000000000000ffff") +
                                   bigEndian32(quint32(canvasSide)) + bigEndian32(quint32(canvasSide)) +
                                   bigEndian32(0) + bigEndian32(0);
    return heifDerived(tile,
                       {"iovl", 1, description, QSize(declaredSide, declaredSide), metaPadding, {}},
                       Tiles::ownData, false);
}

constexpr int cleanRandomAccess = 21;

// A tile of 256 pixels coded at 10 bits in 4:4:4, whose data starts with parameter sets
// declaring the largest picture there may be, which the decoder follows.
CodedTile largestDeepTile() {
    const CodedTile tile = hevcTile(256, 10, "444", [](int x, int y, int channel) {
        return (channel == 0 ? x : channel == 1 ? y : x + y) * 2;
    });
    return test::withParameterSets(tile, {8192, 4352}, test::ParameterSetPlace::itemData);
}

// `count` pictures one after another, each coded as a random access point.
QList<test::HandCodedPicture> randomAccessPictures(int count) {
    QList<test::HandCodedPicture> pictures;
    for (int order = 0; order < count; ++order) {
        pictures.append({cleanRandomAccess, order, 0});
    }
    return pictures;
}

// A HEIF photo of 1024 × 768 pixels whose data is `pictures` of the hand-coded `stream`.
QByteArray heifPictures(const test::HandCodedStream& stream,
                        const QList<test::HandCodedPicture>& pictures) {
    return test::heifPicture(test::handCodedTile(stream, pictures), {1024, 768});
}

// Every shared hostile file, read where a card would put it (some again under other
// extensions their bytes could carry), and variants built here of each kind of damage or
// excess: every read returns promptly, keeps well within memory, and finds no image unless
// the photo itself is sound.
TEST(HostileFiles, EveryReadOfADamagedCardFileReturnsPromptlyWithNoImage) {
    QTemporaryDir dir;
    struct Case {
        QString name;
        QByteArray bytes;
        bool hasImage = false;  // the photo itself is sound, only a part of it is not
    };
    QList<Case> cases{
        {"CR3-DEEP-ZERO.CR3", cr3FileType() + box("moov", rawTrack(zeroSize64Box()))},
        {"CR3-TOP-OVERFLOW.CR3", cr3FileType() + box("moov", QByteArray()) +
                                     boxOfSize("mdat", 0xFFFFFFFFFFFFFFF8ULL, QByteArray(64, 'x'))},
        {"CR3-PREVIEW-OVERFLOW.CR3",
         cr3FileType() + box("uuid", QByteArray::fromHex("eaf42b5e1c984b88b9fbb7dc406e4d16") +
                                         QByteArray(8, '\0') +
                                         boxOfSize("PRVW", 0x7FFFFFFFFFFFFFF0ULL, QByteArray(16, '\0')))},
        {"CR3-USER-DATA-ZERO.CR3", cr3FileType() + box("moov", box("udta", zeroSizeBox()))},
        {"PROGRESSIVE-20000.JPG", test::declaringSize(jpegOf(QSize(16, 16), true), {20000, 20000})},
        {"PROGRESSIVE-THUMBNAIL.JPG",
         jpegWithExifThumbnail(test::declaringSize(jpegOf(QSize(16, 16), true), {20000, 20000})),
         true},
        {"ENDLESS-EXTENTS.HEIC", heifWithEndlessExtents()},
        {"SAME-TEXTS.X3F", x3fWithProperties(QList<std::pair<quint32, quint32>>(4096, {0, 1}),
                                             QString(60000, QLatin1Char('A')))},
        {"OVERFLOWING-TRACK.MOV", movieWithOverflowingTrackHeader()},
        {"EMPTY-SCAN-20000.JPG",
         test::withEmptyScan(test::declaringSize(jpegOf(QSize(16, 16), false), {20000, 20000}))},
        // Sound flat pictures coded in the fewest bits there can be, far past what one
        // decode may put out: the first shows at a reduced scale, the second's coefficients
        // alone would take more.
        {"FEWEST-BITS-22000.JPG", test::fewestBitsJpeg({22000, 22000}, false), true},
        {"FEWEST-BITS-PROGRESSIVE-16000.JPG", test::fewestBitsJpeg({16000, 16000}, true)},
        // A PNG behind a JPEG's name, 16 bits a channel with alpha: about a gigabyte of
        // pixels in a megabyte.
        {"DEEP-PNG-11000.JPG", test::flatPng({11000, 11000}, 16, 4)},
        // Streams whose every picture is as large as a picture may be, written by hand:
        // eight of them in the photo's data, held at once by the stream's reorder depth,
        // and one that refers to fifteen the item does not hold, each of which the
        // decoder would make up.
        {"EIGHT-PICTURES.HEIC", heifPictures({{8192, 4352}, 3, 12, 7}, randomAccessPictures(8))},
        {"MISSING-REFERENCES.HEIC",
         heifPictures({{8192, 4352}, 3, 8, 0}, {{cleanRandomAccess, 16, 15}})},
    };
    // Grids of 43 × 43 tiles of 512 pixels, each tile the same few bytes or a copy of
    // them, and overlays of one such tile on a canvas of 22000 pixels a side.
    const CodedTile tile = hevcTile(512);
    if (ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        ASSERT_FALSE(tile.configuration.isEmpty() || tile.data.isEmpty());
        cases += {
            {"GRID-OF-ONE-TILE.HEIC", heifGrid(tile, 43, Tiles::oneItem, false)},
            {"GRID-OF-ONE-EXTENT.HEIC", heifGrid(tile, 43, Tiles::oneExtent, false)},
            {"GRID-OF-OWN-TILES.HEIC", heifGrid(tile, 43, Tiles::ownData, false)},
            {"THUMBNAIL-GRID.HEIC", heifGrid(tile, 43, Tiles::oneItem, true), true},
            // Its units are walked in one pass over its extents, not found one by one from
            // the first extent, which takes billions of steps. With the photo's own, they
            // are more than the reader weighs, so the photo is not decoded.
            {"THUMBNAIL-IN-MANY-EXTENTS.HEIC", heifWithThumbnailInManyExtents(tile)},
            {"OVERLAY.HEIC", heifOverlay(tile, 22000, 22000)},
            // Its properties say 512 pixels; libheif paints the canvas its data declares.
            {"OVERLAY-DECLARED-SMALL.HEIC", heifOverlay(tile, 22000, 512)},
            // The same with boxes too large to walk, so that its canvas cannot be read.
            {"OVERLAY-IN-LARGE-BOXES.HEIC", heifOverlay(tile, 22000, 512, 5 * 1024 * 1024)},
            // Its eight tiles declared a second time as another kind of item: libheif takes
            // the first declaration, and decodes each tile as the picture its stream declares,
            // 8192 × 4352 at 10 bits in 4:4:4, eight at once.
            {"TILES-DECLARED-TWICE.HEIC",
             test::heifGrid(largestDeepTile(), {4, 2}, {1024, 512}, {}, "Exif")},
        };
    } else {
        std::fprintf(stderr, "No HEVC encoder: the HEIF grids are not built here.\n");
    }
    const QString hostileFolder = sharedHostileFiles();
    if (hostileFolder.isEmpty()) {
        std::fprintf(stderr, "Hostile sample files not found beside the project "
                             "(../shared/hostile): reading only the variants built here.\n");
    } else {
        const auto hostile = [&](const QString& name) {
            return test::readFile(hostileFolder + QLatin1Char('/') + name);
        };
        // Files damaged in a part only: their photo itself is sound and shows.
        const QStringList soundPhotos{"heif-thumbnail-item-22016px.heic"};
        // Every sample there, under its own name (packed ones unpacked).
        for (const QString& name : QDir(hostileFolder).entryList(QDir::Files)) {
            if (name == QLatin1String("README.md")) {
                continue;
            }
            const bool packed = name.endsWith(QLatin1String(".gz"));
            cases += {packed ? name.chopped(3) : name,
                      packed ? gunzip(hostile(name)) : hostile(name), soundPhotos.contains(name)};
        }
        // Some of them again under other names a card could give their bytes.
        const QByteArray overflow = hostile("cr3-preview-box-size-overflow.cr3");
        cases += {
            {"OVERFLOW.NEF", overflow},
            {"OVERFLOW.DNG", overflow},
            {"OVERFLOW.IIQ", overflow},
            {"PROGRESSIVE-AS-THUMBNAIL.JPG",
             jpegWithExifThumbnail(hostile("progressive-jpeg-22000px.jpg")), true},
        };
    }
    QStringList paths;
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name.toStdString();
        paths.append(dir.filePath(c.name));
        test::writeFile(paths.back(), c.bytes);
    }
    const auto allMeasured = readsInProcessesOfTheirOwn(paths);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        const auto& measured = allMeasured[size_t(i)];
        if (!measured) {
            continue;
        }
        EXPECT_FALSE(measured->reads.quickThumbnail);
        EXPECT_EQ(measured->reads.gridThumbnail, c.hasImage);
        EXPECT_EQ(measured->reads.fullDecode, c.hasImage);
        EXPECT_LT(measured->peakMemoryBytes, memoryCeiling);
    }
}

// A grid whose tiles are one and the same coded tile is damage, told from the boxes
// alone; a grid of tiles of their own, as every writer makes them, still decodes, and no
// sample photo's grid is taken for damage.
TEST(HostileFiles, HeifGridsMustBeMadeOfTilesOfTheirOwn) {
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder to build the grids with";
    }
    QTemporaryDir dir;
    const CodedTile tile = hevcTile(512);
    const struct {
        const char* name;
        Tiles tiles;
        bool damaged;
    } cases[] = {
        {"OWN.HEIC", Tiles::ownData, false},
        {"ONE-ITEM.HEIC", Tiles::oneItem, true},
        {"ONE-EXTENT.HEIC", Tiles::oneExtent, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        test::writeFile(path, heifGrid(tile, 2, c.tiles, false));
        const auto file = FileReader::open(path);
        ASSERT_TRUE(file);
        BlockReader reader(*file);
        const auto layout = HeifItemLayout::read(reader);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->gridsSharingTileData, c.damaged ? std::vector<quint32>{1} : std::vector<quint32>{});
        const auto image = ImageDecoder::decodeOriginal(path, 256);
        EXPECT_EQ(image.has_value(), !c.damaged);
        if (image) {
            EXPECT_EQ(image->size(), QSize(256, 256));
        }
    }

    QString folder;
    SORVELA_REQUIRE_TESTDATA("heif", folder);
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const auto file = FileReader::open(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file);
        BlockReader reader(*file);
        // A file whose boxes cannot be walked is not decoded at all.
        const auto layout = HeifItemLayout::read(reader);
        ASSERT_TRUE(layout.has_value());
        EXPECT_TRUE(layout->gridsSharingTileData.empty());
    }
}

// What a decode costs is read from every canvas the boxes declare: an overlay's canvas
// whatever its properties say, a grid's tiles together, a coded picture with the padding
// its decoder allocates (the Canon's 320 × 214 thumbnail is coded 320 × 320).
TEST(HostileFiles, HeifDecodeCostsCountEveryDeclaredCanvas) {
    QTemporaryDir dir;
    const auto costs = [](const QString& path) {
        const auto file = FileReader::open(path);
        BlockReader reader(*file);
        const auto layout = HeifItemLayout::read(reader);
        return layout ? layout->decodedPixels : QHash<quint32, qint64>();
    };
    if (ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        const CodedTile tile = hevcTile(512);
        const struct {
            const char* name;
            QByteArray bytes;
            qint64 photoPixels;
        } cases[] = {
            {"GRID.HEIC", heifGrid(tile, 2, Tiles::ownData, false), 1024 * 1024},
            {"OVERLAY.HEIC", heifOverlay(tile, 22000, 22000), 22000LL * 22000},
            {"OVERLAY-DECLARED-SMALL.HEIC", heifOverlay(tile, 22000, 512), 22000LL * 22000},
            {"OVERLAY-ON-A-SMALLER-CANVAS.HEIC", heifOverlay(tile, 256, 256), 512 * 512},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QString path = dir.filePath(c.name);
            test::writeFile(path, c.bytes);
            EXPECT_EQ(costs(path).value(1), c.photoPixels);
        }
    }
    QString canon;
    SORVELA_REQUIRE_TESTDATA("heif/canon_eos_r5.hif", canon);
    EXPECT_EQ(costs(canon).value(512), 320 * 320);
    EXPECT_GE(costs(canon).value(1), 2400 * 1600);
}

// An item declared twice is of the type libheif takes it for, the first it is declared
// as: a grid whose tiles are declared as coded pictures and then as Exif items is decoded,
// and so weighed, as the same grid declared once, each tile at the depth, chroma format
// and size its stream declares.
TEST(HostileFiles, HeifItemsDeclaredTwiceAreWeighedAsLibheifTakesThem) {
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder to build the grids with";
    }
    QTemporaryDir dir;
    const CodedTile tile = largestDeepTile();
    ASSERT_FALSE(tile.configuration.isEmpty() || tile.data.isEmpty());
    const auto layoutOf = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        const auto file = FileReader::open(path);
        BlockReader reader(*file);
        return HeifItemLayout::read(reader);
    };
    const auto once = layoutOf("ONCE.HEIC", test::heifGrid(tile, {4, 2}, {1024, 512}));
    const auto twice =
        layoutOf("TWICE.HEIC", test::heifGrid(tile, {4, 2}, {1024, 512}, {}, "Exif"));
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(twice->heldPixels, once->heldPixels);
    EXPECT_EQ(twice->decodedPixels, once->decodedPixels);
    EXPECT_EQ(twice->largestCodedPicture, once->largestCodedPicture);
    const auto coded = [](const HeifItemLayout& layout) {
        QList<quint32> items = layout.hevcPictures.keys();
        std::sort(items.begin(), items.end());
        return items;
    };
    EXPECT_EQ(coded(*twice), coded(*once));
    EXPECT_EQ(twice->largestCodedPicture.value(1), 8192 * 4352);
}

// Each text of an X3F property list is read within its own entry's extent, up to where
// the next text begins, so a list whose texts never end costs no more than its size.
TEST(HostileFiles, X3fPropertyTextsEndWithinTheirOwnEntries) {
    QTemporaryDir dir;
    const QString unterminated = dir.filePath("UNTERMINATED.X3F");
    test::writeFile(unterminated, x3fWithProperties({{0, 8}, {13, 21}, {24, 27}},
                                                    "CAMMANUFSIGMACAMMODELDP2ISO100"));
    const auto read = X3fDirectory::read(unterminated, false);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->properties, (QHash<QString, QString>{
                                    {"CAMMANUF", "SIGMA"}, {"CAMMODEL", "DP2"}, {"ISO", "100"}}));

    // 4,096 entries naming the same texts, which copied "up to the NUL" ask for gigabytes.
    const QString repeated = dir.filePath("REPEATED.X3F");
    test::writeFile(repeated, x3fWithProperties(QList<std::pair<quint32, quint32>>(4096, {0, 1}),
                                                QString(60000, QLatin1Char('A'))));
    const auto repeatedRead = X3fDirectory::read(repeated, false);
    ASSERT_TRUE(repeatedRead.has_value());
    qsizetype characters = 0;
    for (auto it = repeatedRead->properties.cbegin(); it != repeatedRead->properties.cend(); ++it) {
        characters += it.key().size() + it.value().size();
    }
    EXPECT_LE(characters, 60000);
}

// Item and extent counts larger than the item locations box can hold are damage: the
// layout is not trusted, and costs nothing like a walk of every count.
TEST(HostileFiles, HeifItemCountsAreBoundByWhatTheBoxHolds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ENDLESS.HEIC");
    test::writeFile(path, heifWithEndlessExtents());
    const auto file = FileReader::open(path);
    ASSERT_TRUE(file);
    BlockReader reader(*file);
    EXPECT_FALSE(HeifItemLayout::read(reader).has_value());
}

// An Exif thumbnail declaring more pixels than any camera stores there is not decoded
// for the quick thumbnail, which exists to cost a few kilobytes; one of a thumbnail's
// size still is.
TEST(HostileFiles, ExifThumbnailsOfImplausibleSizeAreIgnored) {
    QTemporaryDir dir;
    const QString plausible = dir.filePath("PLAUSIBLE.JPG");
    test::writeFile(plausible, jpegWithExifThumbnail(jpegOf(QSize(160, 120), true)));
    EXPECT_TRUE(ImageDecoder::embeddedThumbnail(plausible).has_value());

    const QString oversized = dir.filePath("OVERSIZED.JPG");
    const QByteArray large = jpegOf(QSize(2100, 1400), true);
    ASSERT_LT(large.size(), 60000);
    test::writeFile(oversized, jpegWithExifThumbnail(large));
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(oversized).has_value());
}

}  // namespace
}  // namespace sorvela
