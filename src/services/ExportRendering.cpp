#include "services/ExportRendering.h"

#include <climits>

#include "models/FileURL.h"
#include "platform/AtomicFileWriter.h"
#include "platform/CancellationError.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/ImageEncoder.h"
#include "platform/reading/CardReads.h"
#include "utilities/ImageWriter.h"
#include "utilities/PresetRenderer.h"

namespace sorvela::ExportRendering {

namespace {

ImageEncoder::Type encoderType(ExportSettings::Format format) {
    switch (format) {
        case ExportSettings::Format::jpeg:
            return ImageEncoder::Type::jpeg;
        case ExportSettings::Format::heif:
            return ImageEncoder::Type::heic;
        case ExportSettings::Format::png:
            return ImageEncoder::Type::png;
    }
    return ImageEncoder::Type::jpeg;
}

// The settings come from editable user defaults: a long edge below one pixel means
// full size, as if none were set.
std::optional<int> maximumPixelSize(const ExportSettings& settings) {
    if (!settings.longEdge || *settings.longEdge < 1) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<qint64>(*settings.longEdge, INT_MAX));
}

}  // namespace

qint64 render(const CopyService::Plan& plan, std::optional<Rating> rating) {
    const QString sourceName = FileURL::fileName(plan.source).toString();
    const ExportSettings& settings = plan.settings;
    const ImageEncoder::Type type = encoderType(settings.format);

    const auto decoded = CardReads::decodeOriginal(plan.source, maximumPixelSize(settings));
    if (!decoded || decoded->isNull()) {
        throw CopyService::ExportError::decodeFailed(sourceName);
    }
    const bool sixteenBit = settings.format == ExportSettings::Format::png && settings.uses16Bit;
    QImage image = *decoded;
    if (PresetRenderer::hasEffect(plan.preset.get())) {
        const auto rendered =
            PresetRenderer::apply(*plan.preset, image, PresetRenderer::exportContext(), sixteenBit);
        if (!rendered) {
            throw CancellationError();
        }
        image = *rendered;
    }

    if (!ImageEncoder::canWrite(type)) {
        throw CopyService::ExportError::encoderMissing(sourceName);
    }

    ImageEncoder::Options options;
    options.quality = settings.quality;
    options.metadata = CardReads::exportMetadata(
        {plan.source, image.size(), settings.keepsLocation,
         rating ? std::optional<int>(static_cast<int>(rating->rawValue())) : std::nullopt});
    // Written under a temporary name of our own and named only when complete, so a crash
    // or a full disk never leaves half an image under the export's name.
    AtomicFileWriter writer(plan.destination);
    if (const auto failure =
            ImageEncoder::write(image, writer.descriptor(), type, options, &writer.digest())) {
        throw ImageWriter::WriteError::failed(sourceName, ImageEncoder::typeIdentifier(type),
                                              *failure);
    }
    // Named only once the drive gives back what was written.
    writer.syncData();
    writer.checkOnDevice();
    writer.commit(AtomicFileWriter::Naming::keepExisting);
    const auto size = FileOperations::sizeOf(plan.destination);
    if (!size) {
        throw FileSystemError::fromErrno("Couldn't read", plan.destination, errno);
    }
    return *size;
}

}  // namespace sorvela::ExportRendering
