/*
 * Decodes the byte order and first-directory offset at the start of a TIFF structure, and reads
 * 16- and 32-bit values in that byte order. typeSize gives the bytes of one value, which entry
 * walks multiply by an entry's count.
 */
#include "platform/TiffFormat.h"

#include <QtEndian>

namespace sorvela::TiffFormat {

int typeSize(quint16 type) {
    switch (type) {
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
        case 13:  // IFD
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
        case 16:  // LONG8, SLONG8, IFD8
        case 17:
        case 18:
            return 8;
        // Every other type, known or not, counts one byte.
        default:
            return 1;
    }
}

quint16 Header::u16(const uchar* at) const {
    return littleEndian ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
}

quint32 Header::u32(const uchar* at) const {
    return littleEndian ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
}

std::optional<Header> Header::read(const uchar (&bytes)[8]) {
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M')) {
        return std::nullopt;
    }
    // The offset lies in bytes 4 to 7 and is read in the order just found; bytes 2 and 3 are
    // skipped.
    Header header{little, 0};
    header.firstDirectory = header.u32(bytes + 4);
    return header;
}

}  // namespace sorvela::TiffFormat
