#pragma once

#include <QImage>

#include <functional>

namespace sorvela {

// How finely a HEIF export quantises a photo. The export sheet's quality means what it means
// for a JPEG; a HEIF at that quality keeps about as much of the photo as the JPEG would
// (its PSNR a little below the JPEG's, never more than a decibel), which HEVC does in about
// half the JPEG's size. No single HEVC quantiser per quality does that for every photo: a
// photo that was itself a JPEG loses little more when coded as a JPEG again, a noisy one
// loses more, so the quantiser is found for each photo by coding a sample of it both ways.
namespace HeifQuality {

// Where the search starts for a JPEG quality of 1 to 100: the quantiser that matched on
// the test data's camera photos, decreasing as the quality rises.
int startingQuantizer(int jpegQuality);

// The part of `image` the search codes, as `Format_RGB888`: the image itself when small,
// else a mosaic of tiles taken evenly across it, each on the JPEG's 16-pixel grid so that a
// photo that was a JPEG keeps its blocks.
QImage sampleOf(const QImage& image);

struct RoundTrips {
    // The sample written as a JPEG at the export's quality and read back.
    std::function<QImage(const QImage& sample)> jpeg;
    // The sample written as a HEIF with HEVC's quantiser at `quantizer` and read back.
    std::function<QImage(const QImage& sample, int quantizer)> heif;
};

// The coarsest quantiser near startingQuantizer() at which the sample's HEIF keeps its PSNR
// within a margin below the JPEG's.
int quantizerFor(const QImage& image, int jpegQuality, const RoundTrips& roundTrips);

}  // namespace HeifQuality
}  // namespace sorvela
