#include "support/HeldFile.h"

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/TestSupport.h"

namespace sorvela::test {

HeldFile::HeldFile(QString path, const QByteArray& contents) : path_(std::move(path)) {
    // The holder is told of every open that breaks its lease by SIGIO, whose default
    // action would end the test program.
    ::signal(SIGIO, SIG_IGN);
    writeFile(path_, contents);
    // A write lease is granted only while no other descriptor has the file open.
    lease_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (lease_ < 0 || ::fcntl(lease_, F_SETLEASE, F_WRLCK) != 0) {
        error_ = QStringLiteral("no lease on %1: %2")
                     .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        letGo();
    }
}

HeldFile::~HeldFile() {
    letGo();
}

bool HeldFile::hasOpener() const {
    // An open breaking the lease lowers it to the kind the open allows; it is not given up
    // until the test lets go.
    return lease_ >= 0 && ::fcntl(lease_, F_GETLEASE) != F_WRLCK;
}

bool HeldFile::awaitOpener() const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1) * slowdown;
    while (!hasOpener()) {
        if (lease_ < 0 || std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void HeldFile::letGo() {
    if (lease_ >= 0) {
        ::fcntl(lease_, F_SETLEASE, F_UNLCK);
        ::close(lease_);
        lease_ = -1;
    }
}

}  // namespace sorvela::test
