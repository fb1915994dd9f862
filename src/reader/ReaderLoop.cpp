#include "reader/ReaderLoop.h"

#include <malloc.h>

#include "platform/ImageProperties.h"
#include "platform/reading/ReaderSocket.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {

using ReaderProtocol::Operation;

namespace {

constexpr size_t worthTrimming = 16 * 1024 * 1024;

}  // namespace

void ReaderLoop::run() {
    // Its start (loading libraries, setting them up) is not charged to its first read.
    if (!ReaderSocket::send(socket_, ReaderProtocol::readyFrame())) {
        return;
    }
    while (const std::optional<Frame> frame = ReaderSocket::receive(socket_)) {
        const std::optional<ReaderProtocol::Request> request = ReaderProtocol::decodeRequest(*frame);
        if (!request) {
            return;
        }
        std::optional<Frame> reply = ReaderProtocol::encode(request->operation, answer(*request));
        // Pixels that cannot be handed over are no pixels.
        if (!reply) {
            reply = ReaderProtocol::encode(request->operation, ReaderProtocol::Result());
        }
        if (!reply || !ReaderSocket::send(socket_, *reply)) {
            return;
        }
        // What a read freed goes back to the system, so that an idle reader holds little;
        // only when it is much, since the next read would fault every page back in.
        if (::mallinfo2().fordblks > worthTrimming) {
            ::malloc_trim(0);
        }
    }
}

ReaderProtocol::Result ReaderLoop::answer(const ReaderProtocol::Request& request) {
    ReaderProtocol::Result result;
    switch (request.operation) {
    case Operation::properties:
        if (auto properties = ImageProperties::read(request.path, request.isRawFile)) {
            result.present = true;
            result.properties = std::move(*properties);
        }
        break;
    case Operation::decodeOriginal: {
        // The app grants the decode its time by the picture the file declares.
        const auto declare = [this](qint64 pixels) {
            ReaderSocket::send(socket_, ReaderProtocol::declaredFrame(pixels));
        };
        if (auto image = ImageDecoder::decodeOriginal(request.path, request.maxPixelSize, declare)) {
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

}  // namespace sorvela
