// Damaged files that once made a metadata or image library spin forever or grow without
// bound. Each must come back at once with no image.

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/Exiv2StillImage.h"
#include "platform/ImageProperties.h"
#include "platform/imagesource/Cr3Container.h"
#include "services/MetadataService.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

QByteArray box(const char* type, const QByteArray& content) {
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(8 + content.size()), bytes.data());
    return bytes + type + content;
}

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

}  // namespace
}  // namespace sorvela
