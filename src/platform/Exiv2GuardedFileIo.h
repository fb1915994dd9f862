#pragma once

#include <exiv2/exiv2.hpp>

#include <optional>

#include "platform/MappedReadGuard.h"

namespace sorvela {

// exiv2's file reader, whose mapping of the file cannot kill the process. exiv2 reads
// TIFF-based files (most RAW formats) and embedded previews through a shared mapping of
// the whole file; a page that cannot be read there (a card pulled during the read, a bad
// sector, a file cut short by another program) would end the process with SIGBUS. Here
// the mapping is guarded (MappedReadGuard): such a page reads as zeros and the file is
// marked as failed, so that the caller throws away what exiv2 made of it.
class Exiv2GuardedFileIo final : public Exiv2::FileIo {
public:
    explicit Exiv2GuardedFileIo(const std::string& path);
    ~Exiv2GuardedFileIo() override;

    Exiv2::byte* mmap(bool isWriteable = false) override;
    int munmap() override;
    // While mapped, the mapped length: exiv2 bounds its reads of the mapping by this size,
    // which must not change if the file does.
    size_t size() const override;

    // Whether a read of a mapping of the file has failed since it was opened.
    bool mappedReadFailed() const { return mappedReadFailed_; }

private:
    std::optional<MappedReadGuard::Slot> guarded_;
    std::optional<size_t> mappedLength_;
    bool mappedReadFailed_ = false;
};

}  // namespace sorvela
