// An image item is decoded as the one picture it holds, coded to stand on its own: the
// decoder is never handed a second picture, nor one that names pictures an item does not
// hold, for which it would make up a whole picture each, nor asked to decode its picture
// more than a few times over. A random access picture of any kind that names none of them
// decodes.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

#include "support/GeneratedHevc.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

using test::HandCodedPicture;
using test::HandCodedReferences;
using test::HandCodedStream;

constexpr int brokenLink = 16;
constexpr int brokenLinkWithoutLeadingPictures = 18;
constexpr int idr = 19;
constexpr int cleanRandomAccess = 21;
constexpr int trailing = 1;

constexpr QSize side{256, 256};

// A stream whose sequence parameter set lists reference picture sets for its pictures
// to take: one naming the picture before, decoded from it; one keeping the two before for
// later pictures; and two predicted, each from the one before it, moved one picture back
// with that set's own picture, which the first is decoded from and the second keeps.
HandCodedStream withReferenceSets(bool scalingListsAndPcm = false) {
    HandCodedStream stream{side};
    stream.referenceSets = {
        HandCodedReferences(1),
        HandCodedReferences(QList<bool>{false, false}),
        HandCodedReferences::predicted(-1, {1, 1, 2}),
        HandCodedReferences::predicted(-1, {1, 1, 1, 1}),
    };
    stream.scalingListsAndPcm = scalingListsAndPcm;
    return stream;
}
constexpr int namesTheOneBefore = 0;
constexpr int keepsTwoForLater = 1;
constexpr int predictedNamingTheOneBefore = 2;
constexpr int predictedKeepingFourForLater = 3;

HandCodedPicture takingStreamSet(int index) {
    HandCodedPicture picture{cleanRandomAccess, 8};
    picture.streamReferences = index;
    return picture;
}

HandCodedPicture withLongTerm(QList<bool> longTerm) {
    HandCodedPicture picture{cleanRandomAccess, 8};
    picture.longTerm = std::move(longTerm);
    return picture;
}

HandCodedStream allowingLongTerm() {
    HandCodedStream stream{side};
    stream.longTermPictures = true;
    return stream;
}

// `tile` with `units` at the start of its data, handed to the decoder after its
// configuration's.
test::CodedTile withUnitsInData(test::CodedTile tile, const QList<QByteArray>& units) {
    QByteArray data;
    for (const QByteArray& unit : units) {
        data += test::bigEndian32(quint32(unit.size())) + unit;
    }
    tile.data.prepend(data);
    return tile;
}

// A clean random access picture naming no other, whose item's data repeats its
// parameter sets, a sequence parameter set of other content among them.
test::CodedTile withParameterSetsAgainInData() {
    HandCodedStream again{side};
    again.reorderDepth = 1;
    return withUnitsInData(test::handCodedTile({side}, {{cleanRandomAccess, 0, 0}}),
                           test::handCodedParameterSets(again));
}

// A clean random access picture taking its stream's one reference set: in the
// configuration's sequence parameter set, a set naming the picture before; in the one of
// the same id given again in its data, a set keeping two for later pictures. The decoder
// keeps the first when it cannot read the second whole.
test::CodedTile withEarlierSetNamingOne() {
    HandCodedStream namingOne{side};
    namingOne.referenceSets = {HandCodedReferences(1)};
    HandCodedStream keepingTwo{side};
    keepingTwo.referenceSets = {HandCodedReferences(QList<bool>{false, false})};
    return withUnitsInData(test::handCodedTile(namingOne, {takingStreamSet(0)}),
                           test::handCodedParameterSets(keepingTwo));
}

struct PictureCase {
    const char* name;
    test::CodedTile tile;
    bool shown;
};

// Writes each case as a file of one picture in `dir` and decodes it in full.
template <std::size_t count>
void expectShownAsListed(const QTemporaryDir& dir, const PictureCase (&cases)[count]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const QSize size(c.tile.side, c.tile.side);
        test::writeFile(path, test::heifPicture(c.tile, size));
        const auto image = ImageDecoder::decodeOriginal(path);
        EXPECT_EQ(image.has_value(), c.shown);
        if (image && c.shown) {
            EXPECT_EQ(image->size(), size);
        }
    }
}

TEST(HeifItemPictures, AnItemDecodesOnlyAsOnePictureThatNamesNoOther) {
    QTemporaryDir dir;
    const PictureCase cases[] = {
        {"ONE-PICTURE.HEIC", test::handCodedTile({side}, {{idr, 0, 0}}), true},
        // The decoder would give the first, having started the second.
        {"TWO-PICTURES.HEIC", test::handCodedTile({side}, {{idr, 0, 0}, {idr, 0, 0}}), false},
        {"TWO-RANDOM-ACCESS.HEIC",
         test::handCodedTile({side}, {{cleanRandomAccess, 0, 0}, {cleanRandomAccess, 1, 0}}),
         false},
        // It would decode the first only to drop it, then give the second.
        {"FIRST-NOT-FOR-OUTPUT.HEIC",
         test::handCodedTile({side}, {{idr, 0, 0, false}, {idr, 0, 0}}), false},
        {"FOLLOWS-ONE.HEIC", test::handCodedTile({side}, {{trailing, 1, 1}}), false},
        // Random access pictures naming no other, as a still may be coded.
        {"CLEAN-RANDOM-ACCESS.HEIC", test::handCodedTile({side}, {{cleanRandomAccess, 0, 0}}),
         true},
        {"BROKEN-LINK.HEIC", test::handCodedTile({side}, {{brokenLink, 0, 0}}), true},
        {"BROKEN-LINK-NO-LEADING.HEIC",
         test::handCodedTile({side}, {{brokenLinkWithoutLeadingPictures, 0, 0}}), true},
        // Pictures kept only for later ones the decoder leaves missing.
        {"KEEPS-TWO-FOR-LATER.HEIC",
         test::handCodedTile(
             {side}, {{cleanRandomAccess, 8, HandCodedReferences(QList<bool>{false, false})}}),
         true},
        {"TAKES-SET-KEEPING-TWO.HEIC",
         test::handCodedTile(withReferenceSets(), {takingStreamSet(keepsTwoForLater)}), true},
        {"TAKES-PREDICTED-SET-KEEPING-FOUR.HEIC",
         test::handCodedTile(withReferenceSets(), {takingStreamSet(predictedKeepingFourForLater)}),
         true},
        {"SCALING-LISTS-SET-KEEPING-FOUR.HEIC",
         test::handCodedTile(withReferenceSets(true),
                             {takingStreamSet(predictedKeepingFourForLater)}),
         true},
        {"NO-LONG-TERM.HEIC", test::handCodedTile(allowingLongTerm(), {withLongTerm({})}), true},
        // It would make up a picture for each one named that it is decoded from.
        {"REFERS-TO-FIFTEEN.HEIC", test::handCodedTile({side}, {{cleanRandomAccess, 16, 15}}),
         false},
        {"BROKEN-LINK-REFERS-TO-ONE.HEIC", test::handCodedTile({side}, {{brokenLink, 1, 1}}),
         false},
        {"TAKES-SET-NAMING-ONE.HEIC",
         test::handCodedTile(withReferenceSets(), {takingStreamSet(namesTheOneBefore)}), false},
        {"TAKES-PREDICTED-SET-NAMING-ONE.HEIC",
         test::handCodedTile(withReferenceSets(), {takingStreamSet(predictedNamingTheOneBefore)}),
         false},
        {"SCALING-LISTS-SET-NAMING-ONE.HEIC",
         test::handCodedTile(withReferenceSets(true),
                             {takingStreamSet(predictedNamingTheOneBefore)}),
         false},
        {"OWN-SET-PREDICTED-NAMING-ONE.HEIC",
         test::handCodedTile(
             withReferenceSets(),
             {{cleanRandomAccess, 8, HandCodedReferences::predicted(-1, {1, 1, 1, 1, 2})}}),
         false},
        // And for every long-term one, whether it is decoded from it or keeps it.
        {"LONG-TERM-USED.HEIC", test::handCodedTile(allowingLongTerm(), {withLongTerm({true})}),
         false},
        {"LONG-TERM-KEPT.HEIC", test::handCodedTile(allowingLongTerm(), {withLongTerm({false})}),
         false},
        // Its header read with every parameter set the decoder may hold.
        {"SETS-AGAIN-IN-DATA.HEIC", withParameterSetsAgainInData(), true},
        {"EARLIER-SET-NAMES-ONE.HEIC", withEarlierSetNamingOne(), false},
    };
    expectShownAsListed(dir, cases);
}

// `tile` with `units` at the end of its data, after its picture's slices.
test::CodedTile withUnitsAfterData(test::CodedTile tile, const QList<QByteArray>& units) {
    for (const QByteArray& unit : units) {
        tile.data += test::bigEndian32(quint32(unit.size())) + unit;
    }
    return tile;
}

HandCodedPicture withLaterSegments(QList<int> addresses) {
    HandCodedPicture picture{idr};
    picture.laterSegments = std::move(addresses);
    return picture;
}

constexpr int fillerType = 38;

// A filler unit whose payload is `payload`, as it is written, unescaped.
QByteArray filler(const QByteArray& payload) {
    return QByteArray(1, char(fillerType << 1)) + char(1) + payload;
}

// The decoder decodes each slice segment of a picture from its address to the picture's
// end once its bytes run out: the segments of a picture may ask, together, for a few
// pictures' worth of coding tree blocks (16 in a picture of 256 pixels a side), no more.
TEST(HeifItemPictures, ThePictureOfAnItemIsDecodedAFewTimesOverAtMost) {
    QTemporaryDir dir;
    const auto picture = [](QList<int> addresses) {
        return test::handCodedTile({side}, {withLaterSegments(std::move(addresses))});
    };
    const test::CodedTile onePicture = test::handCodedTile({side}, {{idr}});
    const QByteArray firstSegment = onePicture.data.sliced(4);
    const QByteArray laterSegment = picture({4}).data.sliced(onePicture.data.size() + 4);
    const PictureCase cases[] = {
        // As a camera splits a picture: 16 + 12 + 8 + 4 blocks.
        {"FOUR-SEGMENTS.HEIC", picture({4, 8, 12}), true},
        // Three pictures' worth, 16 + 15 + 15 + 2 blocks, and one block more.
        {"TO-THE-BOUND.HEIC", picture({1, 1, 14}), true},
        {"PAST-THE-BOUND.HEIC", picture({1, 1, 13}), false},
        {"A-HUNDRED-SEGMENTS.HEIC", picture(QList<int>(100, 1)), false},
        // A segment cannot be weighed without its picture's first.
        {"SEGMENT-FIRST.HEIC", withUnitsInData(onePicture, {laterSegment}), false},
        // Nor read with parameter sets handed over once the picture started.
        {"SETS-AFTER-SLICE.HEIC",
         withUnitsAfterData(onePicture, test::handCodedParameterSets({side})), false},
        // The decoder would take a start code inside a unit as the start of another: here a
        // second picture, in a unit the stream would take for filler.
        {"PICTURE-IN-FILLER.HEIC",
         withUnitsAfterData(onePicture, {filler(QByteArray::fromHex("000001") + firstSegment)}),
         false},
    };
    expectShownAsListed(dir, cases);
}

HandCodedStream withLayerSets(int count) {
    HandCodedStream stream{side};
    stream.layerSets = count;
    return stream;
}

// The decoder does work for every parameter set it is handed, in the item's configuration
// or in its data, whatever it holds: each kind may come a few times, as cameras repeat
// theirs in the data, and a video parameter set may declare a few layer sets.
TEST(HeifItemPictures, AnItemHandsTheDecoderAFewParameterSetsOfEachKind) {
    QTemporaryDir dir;
    const test::CodedTile onePicture = test::handCodedTile({side}, {{idr}});
    // The video, sequence and picture parameter sets, as the configuration holds them.
    const QList<QByteArray> sets = test::handCodedParameterSets({side});
    const auto again = [&](qsizetype kind) {
        return withUnitsInData(onePicture, QList<QByteArray>(4, sets[kind]));
    };
    const PictureCase cases[] = {
        // Four of each: in the configuration, then three times in the data.
        {"EACH-FOUR-TIMES.HEIC", withUnitsInData(onePicture, sets + sets + sets), true},
        {"VIDEO-SET-FIVE-TIMES.HEIC", again(0), false},
        {"SEQUENCE-SET-FIVE-TIMES.HEIC", again(1), false},
        {"PICTURE-SET-FIVE-TIMES.HEIC", again(2), false},
        {"SIXTEEN-LAYER-SETS.HEIC", test::handCodedTile(withLayerSets(16), {{idr}}), true},
        {"SEVENTEEN-LAYER-SETS.HEIC", test::handCodedTile(withLayerSets(17), {{idr}}), false},
    };
    expectShownAsListed(dir, cases);
}

// The decoder goes through the earlier slice segments of a picture for each new one: a
// picture may have a thousand, here its first and the rest each of its last coding tree
// block, within the work the segments may ask for (23 × 23 blocks, three times over).
TEST(HeifItemPictures, APictureHasAThousandSliceSegmentsAtMost) {
    QTemporaryDir dir;
    constexpr int blocksASide = 23;
    constexpr int lastBlock = blocksASide * blocksASide - 1;
    const auto picture = [](int laterSegments) {
        return test::handCodedTile({QSize(blocksASide * 64, blocksASide * 64)},
                                   {withLaterSegments(QList<int>(laterSegments, lastBlock))});
    };
    const PictureCase cases[] = {
        {"A-THOUSAND-SEGMENTS.HEIC", picture(999), true},
        {"A-THOUSAND-AND-ONE-SEGMENTS.HEIC", picture(1000), false},
    };
    expectShownAsListed(dir, cases);
}

// The decoder takes out the bytes that keep start codes out of a unit in one pass: a
// unit of three megabytes of nothing else, as any unit may carry, costs no more than its
// reading.
TEST(HeifItemPictures, EscapedBytesAreTakenOutInOnePass) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ESCAPES.HEIC");
    const QByteArray escapes = QByteArray::fromHex("000003").repeated(1024 * 1024);
    test::writeFile(
        path, test::heifPicture(
                  withUnitsInData(test::handCodedTile({side}, {{idr}}), {filler(escapes)}), side));
    // Processor time, which a busy machine does not stretch.
    const std::clock_t start = std::clock();
    const auto image = ImageDecoder::decodeOriginal(path);
    EXPECT_TRUE(image.has_value());
    // Taken out one by one, moving the rest of the unit for each, they take a minute.
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 10.0 * test::slowdown);
}

}  // namespace
}  // namespace sorvela
