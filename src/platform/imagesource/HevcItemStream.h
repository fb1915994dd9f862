#pragma once

#include "platform/imagesource/HevcParameterSets.h"

#include <QByteArrayView>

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
class HevcItemStream {
public:
    // Whether `unit` (its two-byte header first) may follow the units admitted before it:
    // never a sequence parameter set declaring a picture past the largest any decode may
    // take (or whose size cannot be read), a slice of a picture other than a random access
    // picture (the only kinds that may stand on their own), the first slice of a random
    // access picture whose header, read with the parameter sets handed over before it,
    // names a picture the decoder would make up (or cannot be read to tell), nor the first
    // slice of a second picture.
    bool admits(QByteArrayView unit);

private:
    HevcParameterSets parameterSets_;
    bool pictureStarted_ = false;
};

}  // namespace sorvela
