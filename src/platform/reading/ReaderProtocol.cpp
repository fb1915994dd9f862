/*
 * Turns requests, the ready signal, declared pixel counts and results into Frames and back, with
 * QDataStream payloads fixed to one stream version. A request goes from app to reader through
 * encode(Request) and decodeRequest; the reader answers with declaredFrame and with a result made
 * by encode(Operation, Result&&), which the app reads with decodeDeclared and decodeResult. A
 * result's payload is laid out by operation, so both ends must be given the same operation for one
 * exchange. Image pixels never enter the payload: they travel as the frame's shared-memory
 * descriptor, and only their layout and colour profile are written.
 */
#include "platform/reading/ReaderProtocol.h"

#include <QColorSpace>
#include <QDataStream>
#include <QIODevice>

#include <utility>

#include "platform/reading/SharedPixels.h"

namespace sorvela::ReaderProtocol {
namespace {

// Both ends set this one version, so writer and reader agree on how each type is encoded.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_0;

template <class Write>
QByteArray written(Write write) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    write(stream);
    return bytes;
}

// Reads with `read` and answers whether the whole payload was well formed.
template <class Read>
bool readWhole(const QByteArray& bytes, Read read) {
    QDataStream stream(bytes);
    stream.setVersion(streamVersion);
    read(stream);
    // The stream must be both error-free and fully consumed, so trailing bytes after the expected
    // fields make the payload count as malformed rather than being half read.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

// -1 stands for none on the wire, so a negative value cannot travel as present: fromOptionalInt
// turns any negative back into none, and a rating of -3, say, arrives as none.
qint32 optionalInt(std::optional<int> value) {
    return value.value_or(-1);
}

std::optional<int> fromOptionalInt(qint32 value) {
    return value >= 0 ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

bool decodes(Operation operation) {
    return operation == Operation::decodeOriginal;
}

ExportMetadataWriter::Request Request::exportRequest() const {
    return {path, pixelSize, keepsLocation, rating};
}

Frame encode(const Request& request) {
    Frame frame;
    frame.kind = quint32(FrameKind::request);
    frame.payload = written([&](QDataStream& stream) {
        stream << quint8(request.operation) << request.path << request.isRawFile
               << optionalInt(request.maxPixelSize) << request.pixelSize << request.keepsLocation
               << optionalInt(request.rating);
    });
    return frame;
}

std::optional<Request> decodeRequest(const Frame& frame) {
    if (frame.kind != quint32(FrameKind::request)) {
        return std::nullopt;
    }
    Request request;
    quint8 operation = 0;
    // Start as none, so these defaults stand for any field the stream fails to read.
    qint32 maxPixelSize = -1;
    qint32 rating = -1;
    const bool whole = readWhole(frame.payload, [&](QDataStream& stream) {
        stream >> operation >> request.path >> request.isRawFile >> maxPixelSize >>
            request.pixelSize >> request.keepsLocation >> rating;
    });
    // The range check keeps a byte outside the enum from becoming an Operation: only 1 to 5 pass,
    // so 0 or 6 is refused.
    if (!whole || operation < quint8(Operation::properties) ||
        operation > quint8(Operation::exportMetadata)) {
        return std::nullopt;
    }
    request.operation = Operation(operation);
    request.maxPixelSize = fromOptionalInt(maxPixelSize);
    request.rating = fromOptionalInt(rating);
    return request;
}

Frame readyFrame() {
    Frame frame;
    frame.kind = quint32(FrameKind::ready);
    return frame;
}

Frame declaredFrame(qint64 pixels) {
    Frame frame;
    frame.kind = quint32(FrameKind::declared);
    frame.payload = written([&](QDataStream& stream) { stream << pixels; });
    return frame;
}

std::optional<qint64> decodeDeclared(const Frame& frame) {
    qint64 pixels = 0;
    if (frame.kind != quint32(FrameKind::declared) ||
        !readWhole(frame.payload, [&](QDataStream& stream) { stream >> pixels; }) || pixels < 0) {
        return std::nullopt;
    }
    return pixels;
}

std::optional<Frame> encode(Operation operation, Result&& result) {
    Frame frame;
    frame.kind = quint32(FrameKind::result);
    bool present = result.present;
    SharedPixels::Layout layout;
    QByteArray profile;
    if (present && (operation == Operation::decodeOriginal ||
                    operation == Operation::storedThumbnail)) {
        // Layout and profile are taken before SharedPixels::write consumes the image;
        // std::exchange leaves result.image null, so this function holds no second reference to
        // the pixels.
        layout = SharedPixels::Layout::of(result.image);
        profile = result.image.colorSpace().iccProfile();
        auto memory = SharedPixels::write(std::exchange(result.image, QImage()));
        // Without shared memory the image's pixels have nowhere to go, so there is no frame to
        // send at all.
        if (!memory) {
            return std::nullopt;
        }
        frame.descriptor = std::move(*memory);
    }
    frame.payload = written([&](QDataStream& stream) {
        stream << present;
        if (!present) {
            return;
        }
        switch (operation) {
        case Operation::properties:
            stream << result.properties;
            break;
        case Operation::decodeOriginal:
        case Operation::storedThumbnail:
            // Fixed widths in a fixed order: decodeResult reads qint32 width, height and format,
            // then qint64 bytesPerLine, then the profile, exactly as written here.
            stream << qint32(layout.width) << qint32(layout.height) << qint32(layout.format)
                   << qint64(layout.bytesPerLine) << profile;
            break;
        case Operation::previewCostsFullDecode:
            stream << result.costsFullDecode;
            break;
        case Operation::exportMetadata:
            stream << result.metadata.exif << result.metadata.xmp;
            break;
        }
    });
    return frame;
}

std::optional<Result> decodeResult(Operation operation, Frame& frame) {
    if (frame.kind != quint32(FrameKind::result)) {
        return std::nullopt;
    }
    Result result;
    qint32 width = 0;
    qint32 height = 0;
    qint32 format = 0;
    qint64 bytesPerLine = 0;
    QByteArray profile;
    const bool whole = readWhole(frame.payload, [&](QDataStream& stream) {
        stream >> result.present;
        if (!result.present) {
            return;
        }
        switch (operation) {
        case Operation::properties:
            stream >> result.properties;
            break;
        case Operation::decodeOriginal:
        case Operation::storedThumbnail:
            stream >> width >> height >> format >> bytesPerLine >> profile;
            break;
        case Operation::previewCostsFullDecode:
            stream >> result.costsFullDecode;
            break;
        case Operation::exportMetadata:
            stream >> result.metadata.exif >> result.metadata.xmp;
            break;
        }
    });
    if (!whole) {
        return std::nullopt;
    }
    // Only image operations map the descriptor; with any other operation a passed descriptor stays
    // in the frame unused.
    if (result.present && (operation == Operation::decodeOriginal ||
                           operation == Operation::storedThumbnail)) {
        // The number is checked before the cast, so an out-of-range format from the reader never
        // becomes a QImage::Format; SharedPixels::map then checks the memory's seals and size
        // against the layout.
        if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats) {
            return std::nullopt;
        }
        result.image = SharedPixels::map(
            frame.descriptor, {width, height, QImage::Format(format), qsizetype(bytesPerLine)});
        if (result.image.isNull()) {
            return std::nullopt;
        }
        // An empty profile leaves the mapped image's colour space unset.
        if (!profile.isEmpty()) {
            result.image.setColorSpace(QColorSpace::fromIccProfile(profile));
        }
    }
    return result;
}

}  // namespace sorvela::ReaderProtocol
