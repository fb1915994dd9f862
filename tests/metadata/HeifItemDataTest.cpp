// The coded data of a HEIF item is walked unit by unit for the parameter sets our HEVC
// decoder will be handed with it, in one pass over its extents, however they cut it up
// and wherever they lie.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HeifItemData.h"
#include "support/GeneratedHevc.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <limits>

namespace sorvela {
namespace {

using HeifItemData::Extent;

// The units of `parameterSets` (a sequence parameter set among them), each after its length
// in four bytes, between an empty unit and a slice of a few bytes.
QByteArray codedData(const QList<QByteArray>& parameterSets) {
    QByteArray data = test::bigEndian32(0);
    for (const QByteArray& unit : parameterSets) {
        data += test::bigEndian32(quint32(unit.size())) + unit;
    }
    return data + test::bigEndian32(6) + QByteArray::fromHex("2601af0a5a5a");
}

struct Walked {
    bool ok = false;
    QSize size;
};

Walked walk(const QString& path, const std::vector<Extent>& extents, QByteArrayView idat = {}) {
    const auto file = FileReader::open(path);
    if (!file) {
        return {};
    }
    BlockReader reader(*file);
    int unitsLeft = std::numeric_limits<int>::max();
    HevcConfiguration::CodedPicture picture;
    const bool ok = HeifItemData::foldParameterSets(extents, {reader, idat}, unitsLeft, picture);
    return {ok, picture.size.value_or(QSize())};
}

// The same units, cut in two at every byte and the pieces laid in the file the other way
// round, or left in "idat", give the parameter set they hold; a piece lying in another item
// leaves them unread, and a unit running past the data's end is not handed over whole, so
// what precedes it counts.
TEST(HeifItemData, UnitsAreReadAcrossExtentsWhereverTheyLie) {
    QTemporaryDir dir;
    const QByteArray data = codedData(test::handCodedParameterSets({{1232, 568}}));
    for (qsizetype cut = 1; cut < data.size(); ++cut) {
        SCOPED_TRACE(cut);
        const QString path = dir.filePath("CUT.HEIC");
        const QByteArray second = data.mid(cut);
        test::writeFile(path, QByteArray(3, 'x') + second + data.left(cut));
        const quint64 secondAt = 3;
        const quint64 firstAt = secondAt + quint64(second.size());
        const std::vector<Extent> reversed{{0, firstAt, firstAt + quint64(cut)},
                                           {0, secondAt, firstAt}};
        const Walked inFile = walk(path, reversed);
        EXPECT_TRUE(inFile.ok);
        EXPECT_EQ(inFile.size, QSize(1232, 568));
        const std::vector<Extent> inIdat{{1, 0, quint64(cut)}, {1, quint64(cut), ~quint64(0)}};
        const Walked fromIdat = walk(path, inIdat, data);
        EXPECT_TRUE(fromIdat.ok);
        EXPECT_EQ(fromIdat.size, QSize(1232, 568));
        const std::vector<Extent> elsewhere{{1, 0, quint64(cut)}, {2, 0, 100}, {1, 0, 100}};
        EXPECT_FALSE(walk(path, elsewhere, data).ok);
    }
    const QString path = dir.filePath("RUNNING-OVER.HEIC");
    test::writeFile(path, data + test::bigEndian32(100) + "short");
    const Walked runningOver = walk(path, {{0, 0, quint64(data.size()) + 9}});
    EXPECT_TRUE(runningOver.ok);
    EXPECT_EQ(runningOver.size, QSize(1232, 568));
}

// Two million extents of four bytes, each an empty unit, then the parameter sets: the walk
// moves through each extent once, reading each byte of the file once. A walk that found
// each unit afresh from the first extent would take trillions of steps.
TEST(HeifItemData, AnItemIsWalkedInOnePassOverItsExtents) {
    QTemporaryDir dir;
    const QString path = dir.filePath("MANY-EXTENTS.HEIC");
    constexpr quint64 emptyUnits = quint64(1) << 21;
    const QByteArray parameterSets = codedData(test::handCodedParameterSets({{1232, 568}}));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(emptyUnits * 4)));  // zeros, read as empty units
        ASSERT_TRUE(file.seek(file.size()));
        ASSERT_EQ(file.write(parameterSets), parameterSets.size());
    }
    std::vector<Extent> extents;
    extents.reserve(emptyUnits + 1);
    for (quint64 unit = 0; unit < emptyUnits; ++unit) {
        extents.push_back({0, unit * 4, unit * 4 + 4});
    }
    extents.push_back({0, emptyUnits * 4, emptyUnits * 4 + quint64(parameterSets.size())});
    const qint64 readBefore = FileReader::bytesReadOnThisThread();
    const Walked walked = walk(path, extents);
    EXPECT_TRUE(walked.ok);
    EXPECT_EQ(walked.size, QSize(1232, 568));
    EXPECT_LE(FileReader::bytesReadOnThisThread() - readBefore,
              qint64(emptyUnits * 4) + parameterSets.size() + 4096);
}

}  // namespace
}  // namespace sorvela
