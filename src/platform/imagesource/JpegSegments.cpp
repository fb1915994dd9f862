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
constexpr int maximumStrayBytes = 4096;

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
    uchar start[2];
    if (!reader.readInto(0, start, 2) || start[0] != 0xFF || start[1] != startOfImage) {
        return std::nullopt;
    }
    static constexpr char iccSignature[] = "ICC_PROFILE";  // with its NUL: 12 bytes
    JpegDecoding::Header header;
    std::map<int, QByteArray> iccChunks;
    int iccCount = 0;
    bool frameSeen = false;
    qint64 position = 2;
    int strayBytes = 0;
    // A real header has a few dozen segments; a file of nothing but tiny ones is not a
    // photo, and the bound keeps a damaged file from costing a read per four bytes.
    for (int steps = 0; steps < 16384; ++steps) {
        uchar marker[4];
        if (!reader.readInto(position, marker, 2)) {
            return std::nullopt;
        }
        if (marker[0] != 0xFF) {
            // Stray bytes before a marker, which some writers leave: libjpeg skips
            // them with a warning, and so do we, within reason.
            if (++strayBytes > maximumStrayBytes) {
                return std::nullopt;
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
            continue;
        }
        if (marker[1] == startOfScan || marker[1] == endOfImage) {
            break;
        }
        if (!reader.readInto(position + 2, marker + 2, 2)) {
            return std::nullopt;
        }
        const int length = bigEndian16(marker + 2);
        if (length < 2) {
            return std::nullopt;
        }
        const qint64 payloadAt = position + 4;
        const qint64 payloadLength = length - 2;
        if (isFrameHeader(marker[1]) && !frameSeen) {
            const auto frame = reader.read(payloadAt, std::min<qint64>(payloadLength, 6));
            if (!frame || frame->size() < 5) {
                return std::nullopt;
            }
            const auto* bytes = reinterpret_cast<const uchar*>(frame->constData());
            header.height = bigEndian16(bytes + 1);
            header.width = bigEndian16(bytes + 3);
            frameSeen = true;
        } else if (marker[1] == app1 && header.exifTiff.isEmpty() && payloadLength > 6) {
            if (const auto payload = reader.read(payloadAt, payloadLength)) {
                header.exifTiff = ExifBlock::tiffInApp1(QByteArrayView(*payload)).toByteArray();
            }
        } else if (marker[1] == app2 && payloadLength > 14) {
            const auto payload = reader.read(payloadAt, payloadLength);
            if (payload && payload->startsWith(QByteArrayView(iccSignature, 12))) {
                const int number = uchar(payload->at(12));
                iccCount = uchar(payload->at(13));
                iccChunks.emplace(number, payload->mid(14));
            }
        }
        position = payloadAt + payloadLength;
    }
    if (!frameSeen || header.width <= 0 || header.height <= 0) {
        return std::nullopt;
    }
    header.iccProfile = joinedProfile(iccChunks, iccCount);
    return header;
}

}  // namespace sorvela::JpegSegments
