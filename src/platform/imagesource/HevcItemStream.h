#pragma once

#include "platform/imagesource/HevcParameterSets.h"

#include <QByteArrayView>
#include <QList>

#include <array>
#include <memory>
#include <optional>

namespace sorvela {

// The NAL units of one image item as our HEVC decoder hands them to libde265, which
// admits only what decodes as the one picture an image item holds, coded to stand on its
// own. The reader weighs each item as one picture (HeifItemLayout), but libde265 decodes
// every picture it is handed: it holds as many as the stream's reorder depth asks, and
// decodes those marked as not for output only to drop them. For a picture that names
// others it is to hold it makes up a whole picture in place of each one missing (of all
// those it is decoded from, and of every long-term one), and an item holds no other
// picture. libde265 allocates neither kind through the picture allocation functions it
// offers (on the calling thread, a stream with sample adaptive offset allocates none of
// its pictures through them), so it cannot be made to count them itself: they are refused
// before they reach it.
//
// libde265 decodes each slice segment of a picture from its address to the segment's end,
// and when its bytes run out before the picture's end, on to that end from bits of zero:
// segments of a few bytes each would decode the whole picture over and over. The work the
// segments of the picture ask for, each from its address to the picture's end, is
// bounded before libde265 sees any of them.
//
// The units are handed to libde265 each after a start code, which it finds in one pass
// while it takes out the bytes that keep start codes out of a unit; a unit handed to it
// whole has them taken out by moving the rest of the unit once for each, in time growing
// with the square of its size.
//
// libde265 reads every parameter set it is handed, wherever it stands, and does work for
// each whatever it holds: it rebuilds the tables of a picture parameter set for the
// picture's size (7 to 9 MB for one of 8192 × 4352) and keeps those of each id it was given,
// and it reads and copies the layer sets of a video parameter set, up to 1023. Where a
// picture has many slice segments, it goes through the earlier ones for each new one, in
// time growing with the square of their number. An item is handed no more of either than
// a camera writes, with room to spare.
class HevcItemStream {
public:
    // The work a picture's slice segments may ask for, in whole pictures. A camera's
    // picture of four segments, each from its address to the end, asks for two and a half.
    static constexpr quint64 mostPicturesOfWork = 3;
    // Parameter sets of each kind (video, sequence, picture), in the item's configuration
    // and its data together. Cameras write one of each, of id 0, in the configuration, and
    // some repeat them at the start of the data.
    static constexpr int mostParameterSetsOfAKind = 4;
    // Layer sets of a video parameter set: one in a camera's stream, of one layer.
    static constexpr quint64 mostLayerSets = 16;
    // Slice segments of the picture, its first among them. Cameras write one to four; an
    // encoder writing one for each row of coding tree blocks of 16 pixels writes 272 for a
    // picture of the largest size HEVC's levels allow (8192 × 4352), 512 standing on its
    // side.
    static constexpr int mostSliceSegments = 1000;

    // Whether `unit` (its two-byte header first) may follow the units admitted before it:
    // never a unit that a start code would not frame as itself (shorter than its header,
    // with a header no stream has, or holding a start code), a sequence parameter set
    // declaring a picture past the largest any decode may take (or whose size cannot be
    // read), a slice of a picture other than a random access picture (the only kinds that
    // may stand on their own), the first slice of a random access picture whose header,
    // read with the parameter sets handed over before it, names a picture the decoder would
    // make up (or cannot be read to tell), the first slice of a second picture, a later
    // segment of the picture that takes it past `mostPicturesOfWork` or whose address cannot
    // be read to tell, a segment past `mostSliceSegments`, a sequence or picture parameter
    // set once the picture has started, which the later segments would be read with, a
    // parameter set past `mostParameterSetsOfAKind` of its kind, nor a video parameter set
    // declaring more than `mostLayerSets` layer sets (or whose layer sets cannot be read).
    bool admits(QByteArrayView unit);

private:
    bool admitsParameterSet(int type, QByteArrayView unit);
    bool admitsLaterSegment(QByteArrayView unit);

    HevcParameterSets parameterSets_;
    // The video, sequence and picture parameter sets handed over, by kind.
    std::array<int, 3> parameterSetsHanded_ = {};
    bool pictureStarted_ = false;
    int sliceSegments_ = 0;
    // The picture parameter set the picture is read with, each set of its id the decoder
    // may hold with the coding tree blocks its segments ask to decode if it holds that one.
    std::optional<quint64> pictureSetId_;
    struct Work {
        std::shared_ptr<const HevcParameterSets::Picture> set;
        quint64 blocks = 0;
    };
    QList<Work> work_;
};

}  // namespace sorvela
