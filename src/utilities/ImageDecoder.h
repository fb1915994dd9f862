#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace sorvela {

class ImageSource;

// Turns a photo file into a decoded image of a bounded size.
//
// Decoded images are `QImage`s: implicitly shared and, by convention, never modified
// after they leave the decoder, so any number of holders (caches, views, renderers)
// may keep the same pixels. Every operation is stateless and may run on any thread,
// many at once; each blocks its thread while it reads and decodes. Nothing here
// throws: a file that cannot be read, a format we cannot decode, a stored thumbnail
// that is absent or a cancelled task all give no image.
class ImageDecoder {
public:
    // The photo decoded upright with its long side at most `maxPixelSize` (none: the
    // full stored size), never enlarged; a JPEG larger than one decode may put out comes
    // at the largest reduced scale within it. A RAW file gives its embedded preview when
    // that preview's long side is at least 0.9 of the target, else its decoded raw
    // data; when that raw data cannot be decoded (a camera or compression LibRaw does
    // not know), the preview after all. The result keeps the file's colour space and
    // is not yet prepared for display. A task cancelled before the full decode gets
    // none.
    static std::optional<QImage> decodeOriginal(const QString& path,
                                                std::optional<int> maxPixelSize = std::nullopt);

    // The same, telling `opened` the pixel count the file declares (0 when it declares
    // none) once the file is open and before any pixel is decoded: a reader process
    // sizes the time it grants the decode by it.
    using DeclaredPixels = std::function<void(qint64 pixels)>;
    static std::optional<QImage> decodeOriginal(const QString& path,
                                                std::optional<int> maxPixelSize,
                                                const DeclaredPixels& opened);

    // Whether decodeOriginal() of `path` at `maxPixelSize` costs as much as the full
    // decode: a HEIF file that stores no picture that large. JPEG files decode at a
    // reduced scale and RAW files have their previews. Reads only the file's structure,
    // never its image data; false when the file cannot be opened.
    static bool previewCostsFullDecode(const QString& path, int maxPixelSize);

    // The small thumbnail stored in a JPEG or HEIF file (at most 512 pixels), upright,
    // cut to the photo's own shape and prepared for display. None for RAW files and
    // for files that store no thumbnail; the image data itself is never decoded.
    static std::optional<QImage> embeddedThumbnail(const QString& path);

    // embeddedThumbnail() before it is prepared for display: in the file's colour space.
    static std::optional<QImage> storedThumbnail(const QString& path);

    // `image` redrawn once into the display layout: `QImage::Format_RGB32` (bytes
    // blue, green, red, 0xFF in memory) in `DisplayColorSpace::current()`, so that
    // drawing it later costs no conversion. Alpha is dropped by compositing over
    // black, as drawing into an opaque bitmap does. Returns the input itself when the
    // calling task is cancelled, when it already is in that layout and colour space,
    // or when the conversion cannot be done.
    static QImage prepareForDisplay(const QImage& image);

private:
    static std::optional<int> longestSide(const ImageSource& source);
    static std::optional<QImage> thumbnail(ImageSource& source, std::optional<int> maxPixelSize,
                                           bool decodeFullImage);
    static std::optional<QImage> cropLetterbox(const QImage& thumbnail, const ImageSource& source);
};

}  // namespace sorvela
