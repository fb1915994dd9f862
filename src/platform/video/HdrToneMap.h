#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

struct AVFrame;

namespace sorvela {

// Brings the pictures of HDR video (HLG, as phones record, or PQ) to an SDR display: the
// stream's transfer to linear light with its diffuse white (203 cd/m²) at SDR white, its
// primaries to BT.709's, highlights rolled off towards white, then sRGB's transfer. The
// whole mapping is evaluated once per stream into a 65 × 65 × 65 table of the pictures'
// own R'G'B' values, which pixels are looked up in by tetrahedral interpolation.
class HdrToneMap {
public:
    enum class Transfer { hlg, pq };

    // What a picture's stream is coded in; none for SDR pictures.
    static std::optional<Transfer> transferOf(const AVFrame* picture);

    // For pictures of `transfer` in `primaries` (libavutil's number; BT.2020 when the
    // stream does not say).
    HdrToneMap(Transfer transfer, int primaries);

    Transfer transfer() const { return transfer_; }
    int primaries() const { return primaries_; }

    // `width` × `rows` pixels of 16-bit R'G'B'A (libavutil's RGBA64, in native order)
    // mapped into 8-bit BGRA, Qt's (A)RGB32; strides in bytes.
    void map(const std::uint16_t* source, qsizetype sourceStride, uchar* target,
             qsizetype targetStride, int width, int rows) const;

private:
    static constexpr int dimension = 65;

    Transfer transfer_;
    int primaries_;
    // For each grid colour (red fastest) its sRGB red, green and blue, scaled to 0…255·256,
    // and a fourth value that keeps entries 8 bytes apart.
    std::vector<std::uint16_t> entries_;
};

}  // namespace sorvela
