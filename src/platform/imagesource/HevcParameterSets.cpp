#include "platform/imagesource/HevcParameterSets.h"

#include "platform/imagesource/HevcBitReader.h"

#include <algorithm>
#include <type_traits>

namespace sorvela {
namespace {

// The bounds HEVC sets on the fields read here. A set past them is one we cannot read:
// whatever the decoder makes of it, a picture that takes it is refused.
constexpr quint64 largestSequenceId = 15;
constexpr int highestSubLayer = 6;
constexpr quint64 largestPictureOrderBitsLess4 = 12;
constexpr quint64 mostReferenceSets = 64;
constexpr qsizetype mostPicturesEachSide = 16;
constexpr quint64 largestDistanceLess1 = (1 << 15) - 1;
constexpr quint64 mostLongTermPicturesListed = 32;
// Coding tree blocks of at most 64 pixels a side.
constexpr quint64 largestTreeBlockBits = 6;
// Far more tiles a side than a picture of the largest size may have.
constexpr quint64 largestTileCountLess1 = 1023;
// An item's stream may repeat its parameter sets, in its configuration and its data.
constexpr qsizetype mostCandidates = 8;

// The scaling lists a sequence parameter set may carry, read past: nothing read here
// depends on them.
void skipScalingLists(HevcBitReader& reader) {
    for (int size = 0; size < 4; ++size) {
        for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            if (!reader.flag()) {
                reader.exponentialGolomb();  // the matrix it repeats
                continue;
            }
            if (size > 1) {
                reader.signedExponentialGolomb();
            }
            const int coefficients = std::min(64, 1 << (4 + 2 * size));
            for (int i = 0; i < coefficients; ++i) {
                reader.signedExponentialGolomb();
            }
        }
    }
}

// The profile, tier and level of the whole stream, then of each sub-layer below the
// highest, as video and sequence parameter sets carry them.
void skipProfileTierAndLevel(HevcBitReader& reader, int highestSubLayer) {
    reader.skip(96);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < highestSubLayer; ++i) {
        profilePresent[i] = reader.flag();
        levelPresent[i] = reader.flag();
    }
    if (highestSubLayer > 0) {
        reader.skip(2 * (8 - highestSubLayer));
    }
    for (int i = 0; i < highestSubLayer; ++i) {
        reader.skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    }
}

// The decoded picture buffer's size, reorder depth and latency, of each sub-layer or of
// the highest alone.
void skipPictureBufferSizes(HevcBitReader& reader, int highestSubLayer) {
    const bool eachSubLayer = reader.flag();
    for (int layer = eachSubLayer ? 0 : highestSubLayer; layer <= highestSubLayer; ++layer) {
        for (int field = 0; field < 3; ++field) {
            reader.exponentialGolomb();
        }
    }
}

// What a predicted set's flags say of each picture of the set it is predicted from (those
// before, then those after) and of that set's own picture: whether the new set keeps it,
// and whether the picture that takes the new set is decoded from it.
struct Predicted {
    bool kept = false;
    bool used = false;
};

// A set predicted from `source`: the pictures it names and that picture itself, each moved
// `shift` picture order counts, kept as the flags read say, before the picture that takes
// it when they come out negative and after it when positive, nearest first.
std::optional<HevcReferencePictureSet> predictedSet(const HevcReferencePictureSet& source,
                                                    qint64 shift, const QList<Predicted>& flags) {
    const qsizetype before = source.before.size();
    const qsizetype own = flags.size() - 1;
    HevcReferencePictureSet set;
    bool fits = true;
    const auto add = [&](qint64 distance, qsizetype flag, bool wantBefore) {
        if (!flags[flag].kept || distance == 0 || (distance < 0) != wantBefore) {
            return;
        }
        QList<HevcReferencePictureSet::Entry>& side = wantBefore ? set.before : set.after;
        if (side.size() >= mostPicturesEachSide) {
            fits = false;
            return;
        }
        side.append({distance, flags[flag].used});
    };
    for (qsizetype j = source.after.size() - 1; j >= 0; --j) {
        add(source.after[j].distance + shift, before + j, true);
    }
    add(shift, own, true);
    for (qsizetype j = 0; j < before; ++j) {
        add(source.before[j].distance + shift, j, true);
    }
    for (qsizetype j = before - 1; j >= 0; --j) {
        add(source.before[j].distance + shift, j, false);
    }
    add(shift, own, false);
    for (qsizetype j = 0; j < source.after.size(); ++j) {
        add(source.after[j].distance + shift, before + j, false);
    }
    return fits ? std::optional(set) : std::nullopt;
}

// Where each of `count` tiles starts along a side of `blocks` coding tree blocks, then the
// side's end: spread evenly, or of the sizes written (the last one what is left). Empty
// when they do not fit.
QList<quint64> tileStarts(quint64 count, bool evenly, const QList<quint64>& sizes, quint64 blocks) {
    if (count > blocks || (!evenly && quint64(sizes.size()) + 1 < count)) {
        return {};
    }
    QList<quint64> starts;
    quint64 at = 0;
    for (quint64 i = 0; i < count; ++i) {
        starts.append(evenly ? i * blocks / count : at);
        if (!evenly && i + 1 < count) {
            at += sizes[qsizetype(i)];
            if (at >= blocks) {
                return {};
            }
        }
    }
    starts.append(blocks);
    return starts;
}

std::shared_ptr<const HevcParameterSets::Sequence> readSequenceRest(HevcBitReader& reader,
                                                                    const HevcSequenceStart& start,
                                                                    QByteArrayView unit) {
    if (start.highestSubLayer > highestSubLayer) {
        return nullptr;
    }
    auto sequence = std::make_shared<HevcParameterSets::Sequence>();
    sequence->unit = unit.toByteArray();
    sequence->separateColourPlanes = start.separateColourPlanes;
    sequence->pictureOrderBits = int(reader.exponentialGolomb(largestPictureOrderBitsLess4)) + 4;
    skipPictureBufferSizes(reader, start.highestSubLayer);
    // The sizes of coding blocks, then of transform blocks and the depths of their trees.
    const quint64 smallestBlockBits = reader.exponentialGolomb() + 3;
    const quint64 treeBlockBits = smallestBlockBits + reader.exponentialGolomb();
    if (treeBlockBits > largestTreeBlockBits) {
        return nullptr;
    }
    const quint64 treeBlock = quint64(1) << treeBlockBits;
    sequence->widthInBlocks = (start.width + treeBlock - 1) / treeBlock;
    sequence->heightInBlocks = (start.height + treeBlock - 1) / treeBlock;
    for (int field = 0; field < 4; ++field) {
        reader.exponentialGolomb();
    }
    if (reader.flag() && reader.flag()) {
        skipScalingLists(reader);
    }
    reader.skip(2);       // asymmetric partitions, sample adaptive offset
    if (reader.flag()) {  // PCM samples: their depths, block sizes and filtering
        reader.skip(8);
        reader.exponentialGolomb();
        reader.exponentialGolomb();
        reader.skip(1);
    }
    const quint64 sets = reader.exponentialGolomb(mostReferenceSets);
    for (quint64 i = 0; i < sets && reader.ok(); ++i) {
        const auto set = readReferencePictureSet(reader, sequence->referenceSets, false);
        if (!set) {
            return nullptr;
        }
        sequence->referenceSets.append(*set);
    }
    sequence->longTermReferences = reader.flag();
    if (sequence->longTermReferences) {
        sequence->longTermPicturesListed = reader.exponentialGolomb(mostLongTermPicturesListed);
        for (quint64 i = 0; i < sequence->longTermPicturesListed && reader.ok(); ++i) {
            reader.skip(sequence->pictureOrderBits + 1);  // its order, whether it is used
        }
    }
    return reader.ok() ? sequence : nullptr;
}

bool sameSet(const HevcParameterSets::Sequence& a, const HevcParameterSets::Sequence& b) {
    return a.unit == b.unit;
}

bool sameSet(const HevcParameterSets::Picture& a, const HevcParameterSets::Picture& b) {
    return a.unit == b.unit && a.sequence == b.sequence;
}

// Adds `set` to those an id may hold, unless it is one of them. Past the most followed,
// which only a stream made to defeat this reading gives, we cannot tell what it holds.
template <typename Set>
void addCandidate(HevcParameterSets::Candidates<Set>& candidates,
                  std::type_identity_t<std::shared_ptr<const Set>> set) {
    const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const auto& held) {
        return held == set || (held && set && sameSet(*held, *set));
    });
    if (known) {
        return;
    }
    candidates.append(std::move(set));
    if (candidates.size() > mostCandidates) {
        candidates = {nullptr};
    }
}

// How a picture parameter set splits its pictures into tiles, as written.
struct Tiles {
    quint64 columns = 1;
    quint64 rows = 1;
    bool evenly = true;
    QList<quint64> columnWidths;
    QList<quint64> rowHeights;
};

// Reads from past a picture parameter set's extra slice header bits to its tiles.
Tiles readTiles(HevcBitReader& reader) {
    reader.skip(2);              // sign data hiding, initialisation of entropy coding in slices
    reader.exponentialGolomb();  // the reference pictures each list takes
    reader.exponentialGolomb();
    reader.signedExponentialGolomb();  // the quantiser
    reader.skip(2);                    // constrained intra prediction, transform skipping
    if (reader.flag()) {               // quantiser changes, and at what depth
        reader.exponentialGolomb();
    }
    reader.signedExponentialGolomb();  // chroma quantiser offsets
    reader.signedExponentialGolomb();
    reader.skip(4);  // chroma offsets in slices, weighted prediction, bypass
    Tiles tiles;
    const bool tiled = reader.flag();
    reader.skip(1);  // wavefronts, which keep the raster order
    if (!tiled) {
        return tiles;
    }
    tiles.columns = reader.exponentialGolomb(largestTileCountLess1) + 1;
    tiles.rows = reader.exponentialGolomb(largestTileCountLess1) + 1;
    tiles.evenly = reader.flag();
    if (!tiles.evenly) {
        for (quint64 i = 0; i + 1 < tiles.columns && reader.ok(); ++i) {
            tiles.columnWidths.append(reader.exponentialGolomb() + 1);
        }
        for (quint64 i = 0; i + 1 < tiles.rows && reader.ok(); ++i) {
            tiles.rowHeights.append(reader.exponentialGolomb() + 1);
        }
    }
    return tiles;
}

}  // namespace

bool HevcReferencePictureSet::namesAPictureInUse() const {
    const auto used = [](const Entry& entry) { return entry.used; };
    return std::any_of(before.begin(), before.end(), used) ||
           std::any_of(after.begin(), after.end(), used);
}

std::optional<HevcReferencePictureSet> readReferencePictureSet(
    HevcBitReader& reader, const QList<HevcReferencePictureSet>& earlier, bool ofASlice) {
    const qsizetype index = earlier.size();
    if (index > 0 && reader.flag()) {
        const qsizetype back =
            ofASlice ? qsizetype(reader.exponentialGolomb(quint64(index - 1))) + 1 : 1;
        const HevcReferencePictureSet& source = earlier[index - back];
        const bool negative = reader.flag();
        const qint64 magnitude = qint64(reader.exponentialGolomb(largestDistanceLess1)) + 1;
        QList<Predicted> flags(source.before.size() + source.after.size() + 1);
        for (Predicted& flag : flags) {
            flag.used = reader.flag();
            flag.kept = flag.used || reader.flag();
        }
        if (!reader.ok()) {
            return std::nullopt;
        }
        return predictedSet(source, negative ? -magnitude : magnitude, flags);
    }
    // Written out: how many pictures before and after, then each one's distance from the
    // one before it on its side, nearest first.
    const qsizetype before = qsizetype(reader.exponentialGolomb(mostPicturesEachSide));
    const qsizetype after = qsizetype(reader.exponentialGolomb(mostPicturesEachSide));
    const auto readSide = [&reader](qsizetype count, int sign,
                                    QList<HevcReferencePictureSet::Entry>& side) {
        qint64 distance = 0;
        for (qsizetype i = 0; i < count && reader.ok(); ++i) {
            distance += sign * (qint64(reader.exponentialGolomb(largestDistanceLess1)) + 1);
            side.append({distance, reader.flag()});
        }
    };
    HevcReferencePictureSet set;
    readSide(before, -1, set.before);
    readSide(after, 1, set.after);
    return reader.ok() ? std::optional(set) : std::nullopt;
}

std::optional<HevcSequenceStart> readSequenceStart(HevcBitReader& reader) {
    HevcSequenceStart start;
    reader.skip(4);  // video parameter set id
    start.highestSubLayer = int(reader.bits(3));
    reader.skip(1);
    skipProfileTierAndLevel(reader, start.highestSubLayer);
    start.id = reader.exponentialGolomb();
    start.chromaFormat = reader.exponentialGolomb();
    if (start.chromaFormat == 3) {
        start.separateColourPlanes = reader.flag();
    }
    start.width = reader.exponentialGolomb();
    start.height = reader.exponentialGolomb();
    if (!reader.ok()) {
        return std::nullopt;
    }
    if (reader.flag()) {  // a conformance window, which crops what is shown, not decoded
        for (int edge = 0; edge < 4; ++edge) {
            reader.exponentialGolomb();
        }
    }
    start.lumaDepth = reader.exponentialGolomb() + 8;
    start.chromaDepth = reader.exponentialGolomb() + 8;
    start.depthsRead = reader.ok();
    return start;
}

std::optional<quint64> readLayerSets(QByteArrayView unit) {
    HevcBitReader reader(unit);
    reader.skip(12);  // its id, the base layer's flags, how many layers
    const int highestSubLayer = int(reader.bits(3));
    reader.skip(17);  // whether sub-layers nest, 16 bits reserved
    skipProfileTierAndLevel(reader, highestSubLayer);
    skipPictureBufferSizes(reader, highestSubLayer);
    reader.skip(6);  // the highest layer id
    const quint64 layerSets = reader.exponentialGolomb() + 1;
    return reader.ok() ? std::optional(layerSets) : std::nullopt;
}

void HevcParameterSets::take(QByteArrayView unit) {
    const int type = hevcUnitType(unit);
    if (type == hevcSequenceParameterSetType) {
        takeSequence(unit);
    } else if (type == hevcPictureParameterSetType) {
        takePicture(unit);
    }
}

HevcParameterSets::Candidates<HevcParameterSets::Picture> HevcParameterSets::pictures(
    quint64 id) const {
    const auto held = pictures_.find(id);
    return held == pictures_.end() ? Candidates<Picture>() : held->second;
}

void HevcParameterSets::takeSequence(QByteArrayView unit) {
    HevcBitReader reader(unit);
    const auto start = readSequenceStart(reader);
    // The decoder cannot read such a set either, and keeps what it held.
    if (!start || start->id > largestSequenceId) {
        return;
    }
    addCandidate<Sequence>(sequences_[start->id],
                           start->depthsRead ? readSequenceRest(reader, *start, unit) : nullptr);
}

void HevcParameterSets::takePicture(QByteArrayView unit) {
    HevcBitReader reader(unit);
    const quint64 id = reader.exponentialGolomb(largestPictureId);
    const quint64 sequenceId = reader.exponentialGolomb(largestSequenceId);
    const auto sequences = sequences_.find(sequenceId);
    // The decoder cannot read a set of an id past the bounds, nor one whose sequence
    // parameter set it was never handed, and keeps what it held.
    if (!reader.ok() || sequences == sequences_.end()) {
        return;
    }
    const bool dependentSliceSegments = reader.flag();
    const bool outputFlagPresent = reader.flag();
    const int extraSliceHeaderBits = int(reader.bits(3));
    const Tiles tiles = readTiles(reader);
    // It is read with whichever of them the decoder holds.
    for (const auto& sequence : sequences->second) {
        auto picture = std::make_shared<Picture>();
        picture->unit = unit.toByteArray();
        picture->sequence = sequence;
        picture->dependentSliceSegments = dependentSliceSegments;
        picture->outputFlagPresent = outputFlagPresent;
        picture->extraSliceHeaderBits = extraSliceHeaderBits;
        if (sequence) {
            picture->tileColumnStarts = tileStarts(tiles.columns, tiles.evenly, tiles.columnWidths,
                                                   sequence->widthInBlocks);
            picture->tileRowStarts =
                tileStarts(tiles.rows, tiles.evenly, tiles.rowHeights, sequence->heightInBlocks);
        }
        const bool fits = !picture->tileColumnStarts.isEmpty() && !picture->tileRowStarts.isEmpty();
        addCandidate<Picture>(pictures_[id],
                              reader.ok() && sequence && fits ? std::move(picture) : nullptr);
    }
}

quint64 HevcParameterSets::Picture::blocksFrom(quint64 address) const {
    const quint64 width = sequence->widthInBlocks;
    const quint64 x = address % width;
    const quint64 y = address / width;
    const auto tileOf = [](const QList<quint64>& starts, quint64 at) {
        return qsizetype(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    };
    const qsizetype column = tileOf(tileColumnStarts, x);
    const qsizetype row = tileOf(tileRowStarts, y);
    const quint64 left = tileColumnStarts[column];
    const quint64 top = tileRowStarts[row];
    const quint64 tileWidth = tileColumnStarts[column + 1] - left;
    const quint64 tileHeight = tileRowStarts[row + 1] - top;
    // The rows of tiles above, the tiles to its left in its row, then its own blocks
    // before it, row by row.
    const quint64 before = top * width + left * tileHeight + (y - top) * tileWidth + (x - left);
    return sequence->blocks() - before;
}

}  // namespace sorvela
