#pragma once

#include "platform/video/HdrToneMap.h"

#include <QImage>
#include <QSize>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace sorvela {

// Turns decoded pictures of any pixel format libavcodec gives (planar or packed YCbCr of
// any chroma subsampling and depth, with or without alpha, and RGB) into images at the
// size they are shown, in their true colours: each converted by the colour matrix and
// range its stream declares, by libswscale on a few threads of its own; HDR pictures are
// then brought to an SDR display by a table of their stream's (HdrToneMap). Keeps its
// scaler while the pictures and the size stay the same.
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // The picture's shape on screen: its size with its pixels' aspect ratio applied.
    static QSize displaySize(const AVFrame* picture);
    // The size `picture` is converted to for a view of `shown` device pixels: its
    // display size fitted into that, never enlarged.
    static QSize convertedSize(const AVFrame* picture, QSize shown);

    // `picture` converted to fit `shown`: RGB32, or ARGB32 when the picture has alpha.
    // Null when it cannot be converted.
    QImage convert(const AVFrame* picture, QSize shown);

private:
    // What the scaler was made for.
    struct Scaling {
        int width = 0;
        int height = 0;
        int format = -1;
        QSize size;
        int matrix = 0;  // libswscale's number of the YCbCr matrix; none for RGB
        bool fullRange = false;
        bool deep = false;  // to 16-bit R'G'B' for a tone map, rather than to the image
        bool operator==(const Scaling&) const = default;
    };

    static SwsContext* makeScaler(const Scaling& scaling);
    bool scaleHdr(const AVFrame* picture, HdrToneMap::Transfer transfer, QImage& image);

    SwsContext* scaler_ = nullptr;
    Scaling scaling_;
    std::unique_ptr<const HdrToneMap> toneMap_;
    std::vector<std::uint16_t> deepPixels_;  // an HDR picture scaled, before its tone map
    QThreadPool toneMapThreads_;
};

}  // namespace sorvela
