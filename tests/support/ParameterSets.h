#pragma once

#include <QByteArray>
#include <QSize>

#include <functional>

namespace sorvela::test {

// Sequence parameter sets rewritten to declare another picture size: the size a decoder
// allocates for a stream's pictures, whatever its coded data holds. Each unit is a NAL
// unit with its header and the bytes that keep start codes out of it.

// An HEVC sequence parameter set declaring pictures of `size`, all else as in `unit`.
QByteArray hevcSequenceParameterSetDeclaring(const QByteArray& unit, QSize size);

// An HEVC sequence parameter set of a stream of one sub-layer whose decoder holds and
// reorders `pictures` pictures before it puts one out, all else as in `unit`.
QByteArray hevcSequenceParameterSetReordering(const QByteArray& unit, int pictures);

// An H.264 sequence parameter set of progressive frames declaring pictures of `size`
// (whole macroblocks of 16 pixels), all else as in `unit`; empty when `unit` uses a
// picture order or scaling lists this does not read past.
QByteArray h264SequenceParameterSetDeclaring(const QByteArray& unit, QSize size);

enum class VideoCoding { h264, hevc };

// The elementary stream `stream` (units after start codes, as an ".h264" or ".hevc" file
// holds them) with each of its sequence parameter sets rewritten by `rewrite`.
QByteArray annexBRewriting(const QByteArray& stream, VideoCoding coding,
                           const std::function<QByteArray(const QByteArray&)>& rewrite);
// The same with each of them declaring pictures of `size`.
QByteArray annexBDeclaring(const QByteArray& stream, VideoCoding coding, QSize size);

}  // namespace sorvela::test
