#include "platform/ExportMetadataWriter.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/Exiv2StillImage.h"
#include "platform/ImageProperties.h"
#include "platform/imagesource/Cr3Container.h"
#include "platform/imagesource/HeifImageSource.h"

namespace sorvela::ExportMetadataWriter {

namespace {

// The TIFF tags of the first image that describe the photo rather than how its pixels
// are stored.
constexpr std::array<uint16_t, 12> descriptiveImageTags{
    0x010e,  // ImageDescription
    0x010f,  // Make
    0x0110,  // Model
    0x011a,  // XResolution
    0x011b,  // YResolution
    0x0128,  // ResolutionUnit
    0x0131,  // Software
    0x0132,  // DateTime
    0x013b,  // Artist
    0x013c,  // HostComputer
    0x8298,  // Copyright
    0x0112,  // Orientation (rewritten as 1)
};

// Exif tags that point at other structures or describe the sensor's layout.
constexpr std::array<uint16_t, 5> structuralPhotoTags{
    0x927c,  // MakerNote
    0xa005,  // InteroperabilityTag
    0xa302,  // CFAPattern
    0xa002,  // PixelXDimension (rewritten)
    0xa003,  // PixelYDimension (rewritten)
};

template <size_t N>
bool contains(const std::array<uint16_t, N>& tags, uint16_t tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::unique_ptr<Exiv2::ExifData> decodeTiff(const QByteArray& tiff) {
    if (tiff.size() < 8) {
        return nullptr;
    }
    auto exif = std::make_unique<Exiv2::ExifData>();
    try {
        Exiv2::ExifParser::decode(*exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                                  static_cast<uint32_t>(tiff.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
    return exif->empty() ? nullptr : std::move(exif);
}

std::unique_ptr<Exiv2::ExifData> readExif(const QString& source) {
    try {
        Exiv2::Image::AutoPtr image = openExiv2StillImage(source);
        if (image.get() != nullptr) {
            image->readMetadata();
            throwIfMappedReadFailed(*image);
            if (!image->exifData().empty()) {
                return std::make_unique<Exiv2::ExifData>(image->exifData());
            }
        }
    } catch (const std::exception&) {
        // Formats the metadata library does not know are read below.
    }
    // The Exif item of a HEIF file, which this version of the metadata library cannot open.
    if (auto exif = decodeTiff(HeifImageSource::exifTiff(source))) {
        return exif;
    }
    if (const auto cr3 = Cr3Container::read(source, Cr3Container::Parts::metadata)) {
        return decodeTiff(cr3->exifTiff);
    }
    return nullptr;
}

QByteArray encodeExif(const Exiv2::ExifData& original, const Request& request) {
    Exiv2::ExifData written;
    bool hasImageTags = false;
    bool hasPhotoTags = false;
    for (const Exiv2::Exifdatum& datum : original) {
        const std::string group = datum.groupName();
        const uint16_t tag = datum.tag();
        if (group == "Image" && contains(descriptiveImageTags, tag)) {
            written.add(datum);
            hasImageTags = true;
        } else if (group == "Photo" && !contains(structuralPhotoTags, tag)) {
            written.add(datum);
            hasPhotoTags = true;
        } else if (group == "GPSInfo" && request.keepsLocation) {
            written.add(datum);
        }
    }
    if (hasImageTags) {
        written["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    }
    if (hasPhotoTags) {
        written["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(request.pixelSize.width());
        written["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(request.pixelSize.height());
    }
    if (written.empty()) {
        return {};
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, written);
    return QByteArray(reinterpret_cast<const char*>(blob.data()),
                      static_cast<qsizetype>(blob.size()));
}

// A minimal packet holding only the rating: nothing else of the original's XMP travels.
QByteArray ratingPacket(int rating) {
    return QByteArray(
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
               " xmp:Rating=\"") +
           QByteArray::number(rating) +
           QByteArray("\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
}

}  // namespace

ExportMetadata build(const Request& request) {
    // The metadata library's shared setup: quiet, thread-safe XMP, and the ISO media
    // readers that HEIF and CR3 originals need.
    ImageProperties::initialize();
    ExportMetadata metadata = withoutOriginal(request);
    if (const auto exif = readExif(request.source)) {
        try {
            metadata.exif = encodeExif(*exif, request);
        } catch (const std::exception&) {
            metadata.exif.clear();
        }
    }
    return metadata;
}

ExportMetadata withoutOriginal(const Request& request) {
    ExportMetadata metadata;
    if (request.rating && *request.rating >= 1) {
        metadata.xmp = ratingPacket(std::min(*request.rating, 5));
    }
    return metadata;
}

}  // namespace sorvela::ExportMetadataWriter
