#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace sorvela {

// What a file says about its first image, before any decoding.
struct ImageSourceProperties {
    // The stored pixel size, before the orientation is applied.
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    // The EXIF orientation (1 to 8) the pixels need to be shown upright, when the file
    // states one. Formats whose decoder already turns the pixels (HEIF) report the
    // turned size and no orientation, so nothing is turned twice.
    std::optional<int> orientation;
};

// Where a thumbnail may come from.
enum class ThumbnailSource {
    // A preview stored in the file when there is one, else the decoded image.
    storedIfPresent,
    // Always the decoded image, scaled down.
    decodedImage,
    // Only a thumbnail stored in the file; never decodes the image itself.
    storedOnly,
};

// An opened image file: our stand-in for the platform's image source. One subclass
// per format family reads the first image of a file; none keeps decoded pixels
// between calls. A source is used by one thread at a time.
class ImageSource {
public:
    // Opens `path` and picks the reader by the file's content (RAW files, which share
    // their container with TIFF, by extension). None when the file cannot be read or
    // no reader knows it; video files give none.
    static std::unique_ptr<ImageSource> open(const QString& path);

    virtual ~ImageSource() = default;

    virtual ImageSourceProperties properties() const = 0;

    // An upright image whose long side is at most `maxPixelSize` (none: as stored),
    // never enlarged. Decoded pixels come as `Format_RGB32` where the format allows,
    // tagged with the file's colour space. None when nothing can be made, when the
    // declared size is beyond what we are willing to allocate, or when the current
    // task is cancelled during the decode.
    virtual std::optional<QImage> thumbnail(ThumbnailSource from,
                                            std::optional<int> maxPixelSize) = 0;

    // Whether the decoded image at most `maxPixelSize` long can only be had by decoding
    // the whole stored image and scaling it down: no picture stored in the file is that
    // large, and the format cannot decode at a reduced scale. Told from what was read
    // on opening; nothing is decoded.
    virtual bool costsFullDecodeAt(int /*maxPixelSize*/) const { return false; }

    // Pixel counts above this are refused rather than risking an allocation failure.
    static constexpr qint64 maximumPixelCount = 500'000'000;
    // The most pixels one decode produces, so that reading any one file stays well under
    // a gigabyte whatever it declares. Larger than the biggest medium-format frame; formats
    // that can decode at a reduced scale (JPEG) do so past it, others refuse the image.
    static constexpr qint64 decodedPixelBudget = 120'000'000;
    // No photo file we decode comes near this size: an image at the pixel cap stored
    // uncompressed at 16 bits per channel with alpha. Larger files are refused before
    // anything is read into memory.
    static constexpr qint64 maximumFileSize = maximumPixelCount * 8;
};

}  // namespace sorvela
