#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

#include "platform/ExportMetadataWriter.h"
#include "platform/reading/ReaderSocket.h"

namespace sorvela::ReaderProtocol {

// What the app asks a reader process to do with a card file: each is one of the
// in-process entry points, run there.
enum class Operation : quint8 {
    properties = 1,          // ImageProperties::read
    decodeOriginal,          // ImageDecoder::decodeOriginal
    storedThumbnail,         // ImageDecoder::storedThumbnail
    previewCostsFullDecode,  // ImageDecoder::previewCostsFullDecode
    exportMetadata,          // ExportMetadataWriter::build
};

// Whether the operation decodes the picture, the costly kind of read.
bool decodes(Operation operation);

struct Request {
    Operation operation = Operation::properties;
    QString path;
    bool isRawFile = false;
    std::optional<int> maxPixelSize;
    // For exportMetadata: the rest of ExportMetadataWriter's request.
    QSize pixelSize;
    bool keepsLocation = false;
    std::optional<int> rating;

    ExportMetadataWriter::Request exportRequest() const;
};

// The messages on a reader's socket, each one frame.
enum class FrameKind : quint32 {
    ready = 1,    // reader to app, once: set up and waiting for requests
    request,      // app to reader: a Request
    declared,     // reader to app: the pixel count the opened file declares
    result,       // reader to app: the answer, an image's pixels in the frame's descriptor
};

// A reader's answer. `present` false is the entry point's "none".
struct Result {
    bool present = false;
    QVariantMap properties;
    QImage image;
    bool costsFullDecode = false;
    ExportMetadata metadata;
};

Frame encode(const Request& request);
std::optional<Request> decodeRequest(const Frame& frame);

Frame readyFrame();
Frame declaredFrame(qint64 pixels);
std::optional<qint64> decodeDeclared(const Frame& frame);

// The reader's side: an image's pixels go into shared memory handed over with the frame
// (and leave `result`). None when that memory cannot be had.
std::optional<Frame> encode(Operation operation, Result&& result);
// The app's side; none when the frame does not hold a well-formed answer.
std::optional<Result> decodeResult(Operation operation, Frame& frame);

}  // namespace sorvela::ReaderProtocol
