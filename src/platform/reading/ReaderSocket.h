#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

#include "platform/reading/UniqueFd.h"

namespace sorvela {

// One message between the app and a reader process: a kind, its bytes and at most one
// file descriptor passed along (the shared memory of an image's pixels).
struct Frame {
    quint32 kind = 0;
    QByteArray payload;
    UniqueFd descriptor;
};

// Frames over a connected stream socket. Both ends block; a peer that dies closes its end,
// which ends any wait here with none.
namespace ReaderSocket {

// The most a frame may carry: a metadata map or an export's Exif and XMP are far smaller,
// and pixels travel in shared memory.
constexpr qint64 payloadLimit = 64 * 1024 * 1024;

bool send(int socket, const Frame& frame);
// None at the end of the stream, on an error, or for a frame past the limit.
std::optional<Frame> receive(int socket);

}  // namespace ReaderSocket
}  // namespace sorvela
