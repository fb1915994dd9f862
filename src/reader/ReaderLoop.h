#pragma once

#include "platform/reading/ReaderProtocol.h"

namespace sorvela {

// The reader process's work: each request on its socket is run by the in-process entry
// point it names, and answered. Whatever a file does to the libraries here, the app only
// loses this process.
class ReaderLoop {
public:
    explicit ReaderLoop(int socket) : socket_(socket) {}

    // Answers requests until the app closes the socket.
    void run();

private:
    ReaderProtocol::Result answer(const ReaderProtocol::Request& request);

    int socket_;
};

}  // namespace sorvela
