#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace sorvela {

// Bounds-checked reading of a TIFF structure (EXIF blocks, TIFF-wrapped previews):
// every read outside the bytes gives 0, so damaged files give fewer facts, never a
// read past the end.
class TiffReader {
public:
    static constexpr uint16_t typeShort = 3;
    static constexpr uint16_t typeLong = 4;

    explicit TiffReader(QByteArrayView bytes) : bytes_(bytes) {
        if (bytes.size() >= 8) {
            if (bytes[0] == 'I' && bytes[1] == 'I') {
                littleEndian_ = true;
                valid_ = u16(2) == 42;
            } else if (bytes[0] == 'M' && bytes[1] == 'M') {
                littleEndian_ = false;
                valid_ = u16(2) == 42;
            }
        }
    }

    bool valid() const { return valid_; }
    qsizetype size() const { return bytes_.size(); }

    bool has(qsizetype offset, qsizetype length) const {
        return offset >= 0 && length >= 0 && offset <= bytes_.size() - length;
    }

    uint16_t u16(qsizetype at) const {
        if (!has(at, 2))
            return 0;
        const auto b = [&](qsizetype i) { return uint16_t(uint8_t(bytes_[at + i])); };
        return littleEndian_ ? uint16_t(b(0) | b(1) << 8) : uint16_t(b(0) << 8 | b(1));
    }

    uint32_t u32(qsizetype at) const {
        if (!has(at, 4))
            return 0;
        const auto b = [&](qsizetype i) { return uint32_t(uint8_t(bytes_[at + i])); };
        return littleEndian_ ? (b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24)
                             : (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
    }

    // The value of a SHORT or LONG entry with a count of 1, stored in the entry itself.
    std::optional<uint32_t> integerValue(qsizetype entry) const {
        const uint16_t type = u16(entry + 2);
        if (u32(entry + 4) != 1)
            return std::nullopt;
        if (type == typeShort)
            return u16(entry + 8);
        if (type == typeLong)
            return u32(entry + 8);
        return std::nullopt;
    }

    // Calls `visit(tag, entryOffset)` for each entry of the IFD at `offset`; returns the
    // offset of the next IFD (0 when there is none or the IFD is damaged).
    template <class Visit>
    uint32_t forEachEntry(qsizetype offset, Visit&& visit) const {
        if (!has(offset, 2))
            return 0;
        const uint16_t count = u16(offset);
        if (!has(offset + 2, qsizetype(count) * 12 + 4))
            return 0;
        for (uint16_t i = 0; i < count; ++i) {
            const qsizetype entry = offset + 2 + qsizetype(i) * 12;
            visit(u16(entry), entry);
        }
        return u32(offset + 2 + qsizetype(count) * 12);
    }

private:
    QByteArrayView bytes_;
    bool littleEndian_ = true;
    bool valid_ = false;
};

}  // namespace sorvela
