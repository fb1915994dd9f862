#include "platform/imagesource/JpegSegments.h"

#include "platform/imagesource/ExifBlock.h"

#include <map>

namespace sorvela::JpegSegments {
namespace {

constexpr uchar startOfImage = 0xD8;
constexpr uchar endOfImage = 0xD9;
constexpr uchar startOfScan = 0xDA;
constexpr uchar app1 = 0xE1;
constexpr uchar app2 = 0xE2;
constexpr uchar app13 = 0xED;
constexpr int maximumStrayBytes = 4096;
// A real header has a few dozen segments; a file of nothing but tiny ones is not a
// photo, and the bound keeps a damaged file from costing a read per four bytes.
constexpr int maximumSteps = 16384;

// An ICC profile numbers its chunks with one byte, so it never has more than this.
constexpr int maximumIccChunks = 255;
// Cameras write one Photoshop segment at most; an editor writes another for every 64 KB
// of its resources. exiv2 joins them in time that grows with the square of their number.
constexpr int maximumPhotoshopSegments = 4;

constexpr char iccSignature[] = "ICC_PROFILE";          // with its NUL: 12 bytes
constexpr char photoshopSignature[] = "Photoshop 3.0";  // with its NUL: 14 bytes

// Frame headers: SOF0 to SOF15 except DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(uchar marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool standsAlone(uchar marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

int bigEndian16(const uchar* bytes) {
    return int(bytes[0]) << 8 | int(bytes[1]);
}

// One marker met before the first scan; a marker that stands alone has no payload.
struct Segment {
    uchar marker = 0;
    qint64 payloadAt = 0;
    qint64 payloadLength = 0;
};

// How a walk of the segments before the first scan ended.
enum class WalkEnd {
    atScan,      // at the first scan or the end of the image
    unreadable,  // the file ends or fails to read first
    tooShort,    // at a segment too short to hold its own length
    strayBytes,  // more bytes between markers than a writer leaves
    stepBound,   // more steps than a real header takes
    stopped,     // the visitor asked to stop
};

// Walks the marker segments from the start of the image to its first scan, calling
// `visit(segment)` for each, which returns whether to go on.
template <class Visit>
WalkEnd walk(BlockReader& reader, Visit&& visit) {
    qint64 position = 2;
    int strayBytes = 0;
    for (int steps = 0; steps < maximumSteps; ++steps) {
        uchar marker[4];
        if (!reader.readInto(position, marker, 2)) {
            return WalkEnd::unreadable;
        }
        if (marker[0] != 0xFF) {
            // Stray bytes before a marker, which some writers leave: libjpeg skips
            // them with a warning, and so do we, within reason.
            if (++strayBytes > maximumStrayBytes) {
                return WalkEnd::strayBytes;
            }
            ++position;
            continue;
        }
        if (marker[1] == 0xFF) {
            ++position;  // fill byte before a marker
            continue;
        }
        if (standsAlone(marker[1])) {
            position += 2;
            if (!visit(Segment{marker[1], position, 0})) {
                return WalkEnd::stopped;
            }
            continue;
        }
        if (marker[1] == startOfScan || marker[1] == endOfImage) {
            return WalkEnd::atScan;
        }
        if (!reader.readInto(position + 2, marker + 2, 2)) {
            return WalkEnd::unreadable;
        }
        const int length = bigEndian16(marker + 2);
        if (length < 2) {
            return WalkEnd::tooShort;
        }
        const Segment segment{marker[1], position + 4, length - 2};
        if (!visit(segment)) {
            return WalkEnd::stopped;
        }
        position = segment.payloadAt + segment.payloadLength;
    }
    return WalkEnd::stepBound;
}

bool startsImage(BlockReader& reader) {
    uchar start[2];
    return reader.readInto(0, start, 2) && start[0] == 0xFF && start[1] == startOfImage;
}

// The profile of the APP2 "ICC_PROFILE" chunks, joined in their numbered order; empty
// when a chunk is missing or the numbering disagrees, as libjpeg treats it.
QByteArray joinedProfile(const std::map<int, QByteArray>& chunks, int declaredCount) {
    if (chunks.empty() || declaredCount != int(chunks.size())) {
        return {};
    }
    QByteArray profile;
    int expected = 1;
    for (const auto& [number, data] : chunks) {
        if (number != expected++) {
            return {};
        }
        profile += data;
    }
    return profile;
}

}  // namespace

std::optional<JpegDecoding::Header> readHeader(const FileReader& file) {
    BlockReader reader(file);
    if (!startsImage(reader)) {
        return std::nullopt;
    }
    JpegDecoding::Header header;
    std::map<int, QByteArray> iccChunks;
    int iccCount = 0;
    bool frameSeen = false;
    const WalkEnd end = walk(reader, [&](const Segment& segment) {
        if (isFrameHeader(segment.marker) && !frameSeen) {
            const auto frame =
                reader.read(segment.payloadAt, std::min<qint64>(segment.payloadLength, 6));
            if (!frame || frame->size() < 5) {
                return false;
            }
            const auto* bytes = reinterpret_cast<const uchar*>(frame->constData());
            header.height = bigEndian16(bytes + 1);
            header.width = bigEndian16(bytes + 3);
            frameSeen = true;
        } else if (segment.marker == app1 && header.exifTiff.isEmpty() &&
                   segment.payloadLength > 6) {
            if (const auto payload = reader.read(segment.payloadAt, segment.payloadLength)) {
                header.exifTiff = ExifBlock::tiffInApp1(QByteArrayView(*payload)).toByteArray();
            }
        } else if (segment.marker == app2 && segment.payloadLength > 14) {
            const auto payload = reader.read(segment.payloadAt, segment.payloadLength);
            if (payload && payload->startsWith(QByteArrayView(iccSignature, 12))) {
                const int number = uchar(payload->at(12));
                iccCount = uchar(payload->at(13));
                iccChunks.emplace(number, payload->mid(14));
            }
        }
        return true;
    });
    // A header past the step bound still gives what it has shown by then.
    if (end != WalkEnd::atScan && end != WalkEnd::stepBound) {
        return std::nullopt;
    }
    if (!frameSeen || header.width <= 0 || header.height <= 0) {
        return std::nullopt;
    }
    header.iccProfile = joinedProfile(iccChunks, iccCount);
    return header;
}

QByteArray exifTiff(const FileReader& file) {
    BlockReader reader(file);
    QByteArray tiff;
    if (!startsImage(reader)) {
        return tiff;
    }
    walk(reader, [&](const Segment& segment) {
        if (segment.marker == app1 && segment.payloadLength > 6) {
            if (const auto payload = reader.read(segment.payloadAt, segment.payloadLength)) {
                tiff = ExifBlock::tiffInApp1(QByteArrayView(*payload)).toByteArray();
            }
        }
        return tiff.isEmpty();
    });
    return tiff;
}

bool metadataWithinBounds(const FileReader& file) {
    BlockReader reader(file);
    if (!startsImage(reader)) {
        return false;
    }
    int iccChunks = 0;
    int photoshopSegments = 0;
    const WalkEnd end = walk(reader, [&](const Segment& segment) {
        if (standsAlone(segment.marker)) {
            // A metadata reader may take it for the start of a segment, and from here on
            // step elsewhere than this walk.
            return false;
        }
        if (segment.marker != app2 && segment.marker != app13) {
            return true;
        }
        char signature[14];
        const qint64 length = std::min<qint64>(segment.payloadLength, sizeof signature);
        if (!reader.readInto(segment.payloadAt, signature, length)) {
            return true;  // the file ends inside the segment, as it does for any reader
        }
        const QByteArrayView start(signature, length);
        if (segment.marker == app2 && start.startsWith(QByteArrayView(iccSignature, 11))) {
            ++iccChunks;
        } else if (segment.marker == app13 &&
                   start.startsWith(QByteArrayView(photoshopSignature, 14))) {
            ++photoshopSegments;
        }
        return iccChunks <= maximumIccChunks && photoshopSegments <= maximumPhotoshopSegments;
    });
    // Where this walk stops, a reader stepping as it does stops too: at the scan, where
    // the file ends, at a segment too short for its own length. Past its stray bytes or
    // its steps, what follows is unknown.
    return end == WalkEnd::atScan || end == WalkEnd::unreadable || end == WalkEnd::tooShort;
}

}  // namespace sorvela::JpegSegments
