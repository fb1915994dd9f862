#include "platform/imagesource/ImageSource.h"

#include "models/MediaKind.h"
#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/HeifImageSource.h"
#include "platform/imagesource/JpegImageSource.h"
#include "platform/imagesource/QtImageSource.h"
#include "platform/imagesource/RawImageSource.h"

namespace sorvela {
namespace {

bool looksLikeJpeg(const FileBytes& bytes) {
    return bytes.bytes().startsWith("\xFF\xD8\xFF");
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
    auto bytes = FileBytes::read(path);
    if (!bytes) {
        return nullptr;
    }
    if (looksLikeJpeg(*bytes)) {
        return JpegImageSource::open(std::move(bytes));
    }
    if (HeifImageSource::recognises(*bytes)) {
        return HeifImageSource::open(std::move(bytes));
    }
    return QtImageSource::open(std::move(bytes));
}

}  // namespace sorvela
