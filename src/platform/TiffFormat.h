#pragma once

#include <QtGlobal>

#include <optional>

namespace sorvela::TiffFormat {

// What our walks of a TIFF structure (the file's first directory, its entries) share.

// Bytes of one value of a TIFF type, as exiv2 counts them (a type it does not know, one).
int typeSize(quint16 type);

// The eight bytes a TIFF structure starts with: its byte order and where its first
// directory lies.
struct Header {
    bool littleEndian = true;
    qint64 firstDirectory = 0;

    quint16 u16(const uchar* at) const;
    quint32 u32(const uchar* at) const;

    // None when the bytes start with neither "II" nor "MM". The magic number is not
    // checked: the RAW formats that vary it keep the first directory's offset where TIFF
    // does.
    static std::optional<Header> read(const uchar (&bytes)[8]);
};

}  // namespace sorvela::TiffFormat
