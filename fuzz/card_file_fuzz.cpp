// A file on a card, opened the way the grid opens it: the metadata read, the quick
// thumbnail and the grid thumbnail; a video, as the loupe's player reads it. scripts/fuzz
// runs this one with a time and a memory limit per input, so that a file that stalls or
// exhausts a reader counts as a finding.
#include "FuzzSupport.h"
#include "VideoReading.h"
#include "platform/ImageProperties.h"
#include "utilities/ImageDecoder.h"

#include <QGuiApplication>

#include <array>

namespace {

constexpr std::array extensions{"jpg", "heic", "cr3", "nef", "dng", "x3f", "iiq", "mov", "mp4"};

// The extension a camera would give these bytes, when they say.
const char* naturalExtension(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xD8")) {
        return "jpg";
    }
    if (bytes.startsWith("FOVb")) {
        return "x3f";
    }
    if (bytes.startsWith("II*") || bytes.startsWith(QByteArrayView("MM\0*", 4))) {
        return "dng";
    }
    if (bytes.size() >= 12 && bytes.sliced(4, 4) == "ftyp") {
        const QByteArrayView brand = bytes.sliced(8, 4);
        if (brand == "crx ") {
            return "cr3";
        }
        if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") {
            return "heic";
        }
        return brand == "qt  " ? "mov" : "mp4";
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArrayView bytes = fuzz::bytes(data, size);
    // Half the inputs go by their content, the rest under any card extension: RAW
    // files are told by extension, so any bytes may reach any RAW reader.
    const char* natural = naturalExtension(bytes);
    const char* extension =
        natural && size % 2 == 0 ? natural : extensions[size % extensions.size()];
    const QString name = QStringLiteral("card.%1").arg(QLatin1String(extension));
    const QString path = fuzz::writeScratch(name.toUtf8().constData(), bytes);
    const bool isRaw = !QStringList{"jpg", "heic", "mov", "mp4"}.contains(QLatin1String(extension));
    ImageProperties::read(path, isRaw);
    if (QLatin1String(extension) == QLatin1String("mov") ||
        QLatin1String(extension) == QLatin1String("mp4")) {
        fuzz::readVideo(path);
        return 0;
    }
    ImageDecoder::embeddedThumbnail(path);
    if (const auto thumbnail = ImageDecoder::decodeOriginal(path, 256)) {
        fuzz::require(thumbnail->width() <= 256 && thumbnail->height() <= 256);
    }
    return 0;
}
