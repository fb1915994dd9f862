#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <map>
#include <memory>
#include <optional>

namespace sorvela {

class HevcBitReader;

// A short-term reference picture set: the pictures before and after the one that takes
// it, in output order, that the decoder is to hold while decoding it, each either one the
// picture is decoded from or one kept only for pictures after it.
struct HevcReferencePictureSet {
    struct Entry {
        qint64 distance = 0;  // in picture order counts, negative before
        bool used = false;    // the picture that takes the set is decoded from it
    };
    QList<Entry> before;  // nearest first
    QList<Entry> after;   // nearest first

    bool namesAPictureInUse() const;
};

// Reads the next short-term reference picture set, after `earlier` (in a sequence
// parameter set, those before it; in a slice segment header, all of its sequence
// parameter set's), from which it may be predicted: a slice's own set (`ofASlice`) from
// any of them, one of a sequence parameter set from the one just before it. None when it
// cannot be read or breaks the bounds of its fields.
std::optional<HevcReferencePictureSet> readReferencePictureSet(
    HevcBitReader& reader, const QList<HevcReferencePictureSet>& earlier, bool ofASlice);

// What a sequence parameter set opens with, up to the depths of its samples.
struct HevcSequenceStart {
    int highestSubLayer = 0;
    quint64 id = 0;
    quint64 chromaFormat = 0;
    bool separateColourPlanes = false;
    quint64 width = 0;
    quint64 height = 0;
    bool depthsRead = false;
    quint64 lumaDepth = 8;
    quint64 chromaDepth = 8;
};

// Reads it from a sequence parameter set's start; `reader` is left past the depths. None
// when not even the size of its pictures can be read.
std::optional<HevcSequenceStart> readSequenceStart(HevcBitReader& reader);

// How many layer sets the video parameter set `unit` (its two-byte header first)
// declares; none when it cannot be read that far.
std::optional<quint64> readLayerSets(QByteArrayView unit);

// The sequence and picture parameter sets a decoder has been handed, as far as they tell
// how it reads a slice segment header. libde265 keeps of each id the latest set it could
// read, a picture parameter set with the sequence parameter set it was read with; where
// it cannot read a set whole, it keeps the one it had. We read only the start of each, so
// any set given for an id may be the one it holds: each is kept, and a header is to be
// read with every one.
class HevcParameterSets {
public:
    struct Sequence {
        QByteArray unit;
        bool separateColourPlanes = false;
        int pictureOrderBits = 4;
        QList<HevcReferencePictureSet> referenceSets;
        bool longTermReferences = false;
        quint64 longTermPicturesListed = 0;
        // The picture in coding tree blocks.
        quint64 widthInBlocks = 0;
        quint64 heightInBlocks = 0;

        quint64 blocks() const { return widthInBlocks * heightInBlocks; }
    };
    struct Picture {
        QByteArray unit;
        std::shared_ptr<const Sequence> sequence;
        bool dependentSliceSegments = false;
        bool outputFlagPresent = false;
        int extraSliceHeaderBits = 0;
        // Where its tiles' columns and rows start, in coding tree blocks, each list ending
        // with the picture's edge: one tile of the whole picture when it has none.
        QList<quint64> tileColumnStarts;
        QList<quint64> tileRowStarts;

        // The coding tree blocks decoded from the one at `address` (in raster order, which
        // a slice segment header gives) to the picture's end, in the order of its tiles.
        quint64 blocksFrom(quint64 address) const;
    };
    // The sets of one id the decoder may hold. A null one: a set we cannot read, or one
    // of more than we follow, so that we cannot tell what it holds.
    template <typename Set>
    using Candidates = QList<std::shared_ptr<const Set>>;

    // Picture parameter sets have ids from 0 to this.
    static constexpr quint64 largestPictureId = 63;

    // Takes `unit` (its two-byte header first) when it is a sequence or picture parameter
    // set. The caller hands over only units of the layer the decoder reads.
    void take(QByteArrayView unit);

    // The picture parameter sets of `id` the decoder may hold, each with the sequence
    // parameter set it was read with; none when it holds none of that id.
    Candidates<Picture> pictures(quint64 id) const;

private:
    void takeSequence(QByteArrayView unit);
    void takePicture(QByteArrayView unit);

    std::map<quint64, Candidates<Sequence>> sequences_;
    std::map<quint64, Candidates<Picture>> pictures_;
};

}  // namespace sorvela
