/*
 * Runs one reader request through the in-process entry point its operation names and puts what it
 * returns into a Result. The reader loop passes a callback that forwards the declared pixel count
 * to the app before pixels are decoded.
 */
#include "reader/ReaderWork.h"

#include "platform/ImageProperties.h"

namespace sorvela::ReaderWork {

using ReaderProtocol::Operation;

ReaderProtocol::Result answer(const ReaderProtocol::Request& request,
                              const ImageDecoder::DeclaredPixels& opened) {
    // Fields keep their default-constructed values unless a case below fills them; for properties,
    // decodes and thumbnails, present is set only when the entry point returned a value.
    ReaderProtocol::Result result;
    switch (request.operation) {
    case Operation::properties:
        if (auto properties = ImageProperties::read(request.path, request.isRawFile)) {
            result.present = true;
            result.properties = std::move(*properties);
        }
        break;
    case Operation::decodeOriginal: {
        if (auto image = ImageDecoder::decodeOriginal(request.path, request.maxPixelSize, opened)) {
            result.present = true;
            result.image = std::move(*image);
        }
        break;
    }
    case Operation::storedThumbnail:
        if (auto image = ImageDecoder::storedThumbnail(request.path)) {
            result.present = true;
            result.image = std::move(*image);
        }
        break;
    case Operation::previewCostsFullDecode:
        result.present = true;
        result.costsFullDecode =
            ImageDecoder::previewCostsFullDecode(request.path, request.maxPixelSize.value_or(0));
        break;
    case Operation::exportMetadata:
        result.present = true;
        result.metadata = ExportMetadataWriter::build(request.exportRequest());
        break;
    }
    return result;
}

}  // namespace sorvela::ReaderWork
