#include "platform/Exiv2GuardedFileIo.h"

#include <unistd.h>

#include "platform/CardFile.h"

namespace sorvela {

std::unique_ptr<Exiv2GuardedFileIo> Exiv2GuardedFileIo::open(const QString& path) {
    const int descriptor = openCardFile(path);
    if (descriptor < 0) {
        return nullptr;
    }
    return std::unique_ptr<Exiv2GuardedFileIo>(new Exiv2GuardedFileIo(descriptor));
}

Exiv2GuardedFileIo::Exiv2GuardedFileIo(int descriptor)
    : Exiv2::FileIo("/proc/self/fd/" + std::to_string(descriptor)), descriptor_(descriptor) {}

Exiv2GuardedFileIo::~Exiv2GuardedFileIo() {
    // FileIo's destructor unmaps too, but without ending the guard first.
    munmap();
    // What FileIo opened through the name is a file of its own, closed by its destructor.
    ::close(descriptor_);
}

Exiv2::byte* Exiv2GuardedFileIo::mmap(bool isWriteable) {
    munmap();
    if (isWriteable) {
        // Only ever opened to read; a writable mapping could not be guarded with zeros.
        throw Exiv2::Error(Exiv2::kerFailedToMapFileForReadWrite, path(), "opened for reading");
    }
    // FileIo maps size() bytes: fix that length first, so that the guard covers exactly
    // what is mapped, even when the file shrinks meanwhile.
    mappedLength_ = Exiv2::FileIo::size();
    Exiv2::byte* mapped = nullptr;
    try {
        mapped = Exiv2::FileIo::mmap(false);
    } catch (...) {
        mappedLength_.reset();
        throw;
    }
    guarded_ = MappedReadGuard::guard(mapped, *mappedLength_);
    if (!guarded_) {
        Exiv2::FileIo::munmap();
        mappedLength_.reset();
        throw Exiv2::Error(Exiv2::kerCallFailed, path(), "too many files mapped", "mmap");
    }
    return mapped;
}

int Exiv2GuardedFileIo::munmap() {
    // FileIo::mmap calls this too, before it maps: the length fixed for it stays.
    if (guarded_) {
        mappedReadFailed_ = MappedReadGuard::release(*guarded_) || mappedReadFailed_;
        guarded_.reset();
        mappedLength_.reset();
    }
    return Exiv2::FileIo::munmap();
}

size_t Exiv2GuardedFileIo::size() const {
    return mappedLength_ ? *mappedLength_ : Exiv2::FileIo::size();
}

}  // namespace sorvela
