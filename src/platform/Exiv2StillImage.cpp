#include "platform/Exiv2StillImage.h"

#include <QFile>

#include "platform/Exiv2GuardedFileIo.h"
#include "platform/TiffNamedBytes.h"
#include "platform/TiffXmpPackets.h"
#include "platform/imagesource/Cr3Container.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/JpegSegments.h"

namespace sorvela {

namespace {

// exiv2's numbers for the formats of its video readers (riffvideo.hpp, matroskavideo.hpp,
// quicktimevideo.hpp, asfvideo.hpp), which are only declared when it was built with them.
constexpr int riffType = 20;
constexpr int matroskaType = 21;
constexpr int quickTimeType = 22;
constexpr int asfType = 24;

// Its readers of JPEG and of its own format, which walk the same segments.
bool readsJpegSegments(int type) {
    return type == Exiv2::ImageType::jpeg || type == Exiv2::ImageType::exv;
}

}  // namespace

bool isExiv2VideoType(int type) {
    return type == riffType || type == matroskaType || type == quickTimeType || type == asfType;
}

Exiv2::Image::AutoPtr openExiv2StillImage(const QString& path) {
    if (Cr3Container::layoutOf(path) == Cr3Container::Layout::damaged) {
        return Exiv2::Image::AutoPtr();
    }
    const std::string name = QFile::encodeName(path).toStdString();
    std::unique_ptr<Exiv2GuardedFileIo> file = Exiv2GuardedFileIo::open(path);
    // Our own reads of the very file exiv2 reads, through the name of its descriptor.
    const std::unique_ptr<FileReader> reader =
        file ? FileReader::open(QString::fromStdString(file->path())) : nullptr;
    if (!reader) {
        throw Exiv2::Error(Exiv2::kerDataSourceOpenFailed, name, Exiv2::strError());
    }
    // An XMP packet, or an entry past what the file's entries may name, zeroed in its
    // count reads as none.
    file->zeroInMapping(TiffXmpPackets::oversizedCountFields(*reader) +
                            TiffNamedBytes::overBudgetCountFields(*reader),
                        4);
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(file.release()));
    if (image.get() == nullptr) {
        throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, name);
    }
    // The type of the reader exiv2 chose, not a second look at the file, which might have
    // changed in between.
    if (isExiv2VideoType(image->imageType())) {
        return Exiv2::Image::AutoPtr();
    }
    if (readsJpegSegments(image->imageType()) && !exiv2ReadsJpegMetadata(*reader)) {
        return Exiv2::Image::AutoPtr();
    }
    return image;
}

bool exiv2ReadsJpegMetadata(const FileReader& reader) {
    if (!JpegSegments::metadataWithinBounds(reader)) {
        return false;
    }
    // exiv2 reads a JPEG's Exif segment into memory, out of reach of the mapping: one
    // whose entries name more than the segment holds is read by our own walk instead.
    return TiffNamedBytes::overBudgetCountFields(QByteArrayView(JpegSegments::exifTiff(reader)))
        .isEmpty();
}

void throwIfMappedReadFailed(const Exiv2::Image& image) {
    const auto* io = dynamic_cast<const Exiv2GuardedFileIo*>(&image.io());
    if (io != nullptr && io->mappedReadFailed()) {
        throw Exiv2::Error(Exiv2::kerFailedToReadImageData);
    }
}

}  // namespace sorvela
