/*
 * Mounts a tmpfs of a given size at a folder and can fill it completely with one hidden filler
 * file, so that the next write fails for lack of space. `entries` lists the volume without that
 * filler.
 */
#include "support/FullVolume.h"

#include <QDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace sorvela::test {

namespace {

const char* const fillerName = ".filler";

}  // namespace

// The folder is made before the root check, so `path()` exists even when nothing gets mounted.
FullVolume::FullVolume(QString mountPoint, const char* size) : path_(std::move(mountPoint)) {
    QDir().mkpath(path_);
    if (::geteuid() != 0) {
        return;
    }
    // `size` goes straight into the tmpfs options: "1m" gives "size=1m".
    const QByteArray options = QByteArray("size=") + size;
    mounted_ = ::mount("tmpfs", path_.toUtf8().constData(), "tmpfs", 0, options.constData()) == 0;
}

FullVolume::~FullVolume() {
    if (mounted_) {
        ::umount2(path_.toUtf8().constData(), MNT_DETACH);
    }
}

// Does nothing if the filler file cannot be opened; the volume then stays as it was.
void FullVolume::fillToTheBrim() {
    const QByteArray filler = filePath(QString::fromLatin1(fillerName)).toUtf8();
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Large writes first, then single bytes, until not even one byte fits.
    std::vector<char> block(64 * 1024, 'f');
    // Lengths halve from 65536 down to 1; each is written until a write comes back short or fails,
    // so the last pass leaves no single byte free.
    for (size_t length = block.size(); length > 0; length /= 2) {
        while (::write(fd, block.data(), length) == static_cast<ssize_t>(length)) {
        }
    }
    ::close(fd);
}

// The filler is dropped by name, so a test's own file called ".filler" would be left out too.
QStringList FullVolume::entries() const {
    QStringList names = QDir(path_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QString::fromLatin1(fillerName));
    return names;
}

}  // namespace sorvela::test
