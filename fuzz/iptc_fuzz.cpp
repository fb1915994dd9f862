// The IPTC path of the metadata read: exiv2's parser of IPTC records, handed them in a
// JPEG's Photoshop segments or in a TIFF's IPTC tag, and our reading of what it gives.
#include "FuzzSupport.h"
#include "platform/ImageProperties.h"

#include <QtEndian>

namespace {

template <class Integer>
QByteArray bigEndian(Integer value) {
    QByteArray bytes(sizeof value, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray segment(char marker, const QByteArray& payload) {
    return QByteArray(1, '\xFF') + marker + bigEndian(quint16(payload.size() + 2)) + payload;
}

// A JPEG of one pixel whose Photoshop resource of IPTC records runs over as many
// segments as it takes.
QByteArray jpegWith(const QByteArray& records) {
    QByteArray resource =
        QByteArray("8BIM\x04\x04\0\0", 8) + bigEndian(quint32(records.size())) + records;
    QByteArray jpeg("\xFF\xD8", 2);
    constexpr qsizetype perSegment = 65000;
    for (qsizetype at = 0; at < resource.size(); at += perSegment) {
        jpeg += segment('\xED', QByteArray("Photoshop 3.0", 14) + resource.mid(at, perSegment));
    }
    jpeg += segment('\xC0', QByteArray::fromHex("080001000101011100"));
    return jpeg + "\xFF\xD9";
}

// A big-endian TIFF whose only entry is the IPTC tag holding `records`.
QByteArray tiffWith(const QByteArray& records) {
    return QByteArray("MM\0*", 4) + bigEndian(quint32(8)) + bigEndian(quint16(1)) +
           bigEndian(quint16(0x83BB)) + bigEndian(quint16(7)) + bigEndian(quint32(records.size())) +
           bigEndian(quint32(26)) + bigEndian(quint32(0)) + records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvela;
    const QByteArray records = fuzz::bytes(data, size).toByteArray();
    const bool inJpeg = size % 2 == 0;
    const QString path = fuzz::writeScratch(inJpeg ? "iptc.jpg" : "iptc.tif",
                                            inJpeg ? jpegWith(records) : tiffWith(records));
    const auto properties = ImageProperties::read(path, false);
    if (!properties) {
        return 0;
    }
    // Every value comes from a record of its own, of five bytes at least.
    const QVariantMap iptc = properties->value(QStringLiteral("{IPTC}")).toMap();
    qsizetype values = 0;
    for (const QVariant& value : iptc) {
        if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant& item : value.toList()) {
                fuzz::require(item.typeId() == QMetaType::QString);
                ++values;
            }
        } else {
            fuzz::require(value.typeId() == QMetaType::QString);
            ++values;
        }
    }
    fuzz::require(values <= qsizetype(size) / 5);
    return 0;
}
