#include "platform/imagesource/ImageSource.h"

#include "models/MediaKind.h"
#include "platform/imagesource/FileReader.h"
#include "platform/imagesource/HeifImageSource.h"
#include "platform/imagesource/JpegImageSource.h"
#include "platform/imagesource/QtImageSource.h"
#include "platform/imagesource/RawImageSource.h"

namespace sorvela {
namespace {

bool looksLikeJpeg(const QByteArray& start) {
    return start.startsWith("\xFF\xD8\xFF");
}

}  // namespace

std::unique_ptr<ImageSource> ImageSource::open(const QString& path) {
    const auto kind = MediaKinds::ofPath(path);
    if (kind == MediaKind::video) {
        return nullptr;
    }
    // TIFF-based RAW files look like plain TIFFs and CR3 files like HEIF, so RAW is
    // told by extension; RAW readers open the file themselves and read only what
    // they need of it.
    if (kind == MediaKind::raw) {
        return RawImageSource::open(path);
    }
    // The rest is told by content, read piece by piece: a quick thumbnail needs only
    // the few parts of a file that hold it.
    std::shared_ptr<const FileReader> reader = FileReader::open(path);
    if (!reader || reader->size() <= 0 || reader->size() > ImageSource::maximumFileSize) {
        return nullptr;
    }
    const auto start = reader->read(0, std::min<qint64>(reader->size(), 64));
    if (!start) {
        return nullptr;
    }
    if (looksLikeJpeg(*start)) {
        return JpegImageSource::open(std::move(reader));
    }
    if (HeifImageSource::recognises(*start)) {
        return HeifImageSource::open(std::move(reader));
    }
    return QtImageSource::open(std::move(reader));
}

}  // namespace sorvela
