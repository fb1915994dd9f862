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
    // The decoded picture buffer's size, reorder depth and latency, of each sub-layer or
    // of the highest alone.
    const bool eachSubLayer = reader.flag();
    for (int layer = eachSubLayer ? 0 : start.highestSubLayer; layer <= start.highestSubLayer;
         ++layer) {
        for (int field = 0; field < 3; ++field) {
            reader.exponentialGolomb();
        }
    }
    // The sizes of coding and transform blocks and the depths of their trees.
    for (int field = 0; field < 6; ++field) {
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
    // The profile, tier and level of the whole stream, then of each sub-layer.
    reader.skip(96);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < start.highestSubLayer; ++i) {
        profilePresent[i] = reader.flag();
        levelPresent[i] = reader.flag();
    }
    if (start.highestSubLayer > 0) {
        reader.skip(2 * (8 - start.highestSubLayer));
    }
    for (int i = 0; i < start.highestSubLayer; ++i) {
        reader.skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0));
    }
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
    reader.skip(1);  // dependent slice segments
    const bool outputFlagPresent = reader.flag();
    const int extraSliceHeaderBits = int(reader.bits(3));
    // It is read with whichever of them the decoder holds.
    for (const auto& sequence : sequences->second) {
        auto picture = std::make_shared<Picture>();
        picture->unit = unit.toByteArray();
        picture->sequence = sequence;
        picture->outputFlagPresent = outputFlagPresent;
        picture->extraSliceHeaderBits = extraSliceHeaderBits;
        addCandidate<Picture>(pictures_[id],
                              reader.ok() && sequence ? std::move(picture) : nullptr);
    }
}

}  // namespace sorvela
