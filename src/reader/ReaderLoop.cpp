#include "reader/ReaderLoop.h"

#include <malloc.h>

#include "platform/reading/ReaderSocket.h"
#include "reader/ReaderWork.h"

namespace sorvela {

namespace {

constexpr size_t worthTrimming = 16 * 1024 * 1024;

}  // namespace

void ReaderLoop::run() {
    // Its start (loading libraries, setting them up) is not charged to its first read.
    if (!ReaderSocket::send(socket_, ReaderProtocol::readyFrame())) {
        return;
    }
    while (const std::optional<Frame> frame = ReaderSocket::receive(socket_)) {
        const std::optional<ReaderProtocol::Request> request = ReaderProtocol::decodeRequest(*frame);
        if (!request) {
            return;
        }
        std::optional<Frame> reply = ReaderProtocol::encode(request->operation, answer(*request));
        // Pixels that cannot be handed over are no pixels.
        if (!reply) {
            reply = ReaderProtocol::encode(request->operation, ReaderProtocol::Result());
        }
        if (!reply || !ReaderSocket::send(socket_, *reply)) {
            return;
        }
        // What a read freed goes back to the system, so that an idle reader holds little;
        // only when it is much, since the next read would fault every page back in.
        if (::mallinfo2().fordblks > worthTrimming) {
            ::malloc_trim(0);
        }
    }
}

ReaderProtocol::Result ReaderLoop::answer(const ReaderProtocol::Request& request) {
    // The app grants a decode its time by the picture the file declares.
    return ReaderWork::answer(request, [this](qint64 pixels) {
        ReaderSocket::send(socket_, ReaderProtocol::declaredFrame(pixels));
    });
}

}  // namespace sorvela
