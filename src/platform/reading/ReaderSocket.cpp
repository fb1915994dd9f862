/*
 * Frames cross the socket as a fixed header of kind, a zero reserved word and payload length, then
 * the payload bytes, with at most one file descriptor attached as SCM_RIGHTS data to the header.
 * send hands over the descriptor with the first sendmsg and finishes header and payload with plain
 * sends; receive mirrors that with recvmsg and plain recvs. Both retry on EINTR and treat a closed
 * peer or any other error as failure.
 */
#include "platform/reading/ReaderSocket.h"

#include <sys/socket.h>
#include <cerrno>
#include <cstring>

namespace sorvela::ReaderSocket {
namespace {

// Sent as its raw bytes; reserved fills the gap before length, so the struct has no padding and is
// 16 bytes.
struct Header {
    quint32 kind;
    quint32 reserved;
    quint64 length;
};

bool sendAll(int socket, const char* data, qint64 size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes writing to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure too, so the loop cannot spin without making progress.
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

bool receiveAll(int socket, char* data, qint64 size) {
    while (size > 0) {
        const ssize_t received = ::recv(socket, data, size_t(size), 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the peer closed its end: a frame cut short is a failure, never a short frame.
        if (received <= 0) {
            return false;
        }
        data += received;
        size -= received;
    }
    return true;
}

}  // namespace

bool send(int socket, const Frame& frame) {
    Header header{frame.kind, 0, quint64(frame.payload.size())};
    iovec part{&header, sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for exactly one descriptor, attached only when the frame has one.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (frame.descriptor.valid()) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        const int fd = frame.descriptor.get();
        std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // The descriptor went with the first byte; the rest of the header follows plainly.
    if (sent <= 0 ||
        !sendAll(socket, reinterpret_cast<const char*>(&header) + sent, qint64(sizeof header) - sent)) {
        return false;
    }
    return sendAll(socket, frame.payload.constData(), frame.payload.size());
}

std::optional<Frame> receive(int socket) {
    Header header{};
    iovec part{&header, sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for up to four, so that extra descriptors from a misbehaving peer are still received,
    // owned and closed here, and the frame refused by the count check.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received;
    do {
        // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec as it arrives.
        received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (received < 0 && errno == EINTR);

    Frame frame;
    // Every descriptor that came is owned at once, so that none is left open however the
    // frame turns out; only a single one is kept.
    int passed = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // The count comes from the message's length: a cmsg_len of CMSG_LEN(2 * sizeof(int)) holds
        // two descriptors.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            UniqueFd owned(fd);
            if (++passed == 1) {
                frame.descriptor = std::move(owned);
            }
        }
    }
    // The first bytes of the header came with recvmsg and the rest is read plainly, as send wrote
    // it. A length past payloadLimit is refused before the resize below, so a bad header cannot
    // make it allocate a huge buffer.
    if (received <= 0 || passed > 1 || (message.msg_flags & MSG_CTRUNC) ||
        !receiveAll(socket, reinterpret_cast<char*>(&header) + received,
                    qint64(sizeof header) - received) ||
        header.length > quint64(payloadLimit)) {
        return std::nullopt;
    }
    frame.kind = header.kind;
    frame.payload.resize(qsizetype(header.length));
    if (!receiveAll(socket, frame.payload.data(), frame.payload.size())) {
        return std::nullopt;
    }
    return frame;
}

}  // namespace sorvela::ReaderSocket
