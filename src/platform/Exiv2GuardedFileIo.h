#pragma once

#include <exiv2/exiv2.hpp>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "platform/MappedReadGuard.h"

namespace sorvela {

// exiv2's file reader, whose mapping of the file cannot kill the process. exiv2 reads
// TIFF-based files (most RAW formats) and embedded previews through a shared mapping of
// the whole file; a page that cannot be read there (a card pulled during the read, a bad
// sector, a file cut short by another program) would end the process with SIGBUS. Here
// the mapping is guarded (MappedReadGuard): such a page reads as zeros and the file is
// marked as failed, so that the caller throws away what exiv2 made of it.
//
// exiv2 opens the file by name, as often as it likes, with fopen(), which would wait on a
// pipe. It is given instead the name of a descriptor held open here (/proc/self/fd/N), of
// a file opened as a card file: every open of that name is of the same regular file, even
// when the name it was found under now leads elsewhere.
//
// A few bytes of the file may be shown to exiv2 as zeros in the mapping, so that it skips
// what it must not parse (see TiffXmpPackets).
class Exiv2GuardedFileIo final : public Exiv2::FileIo {
public:
    // None when `path` cannot be opened to read or is not a regular file (errno says why).
    static std::unique_ptr<Exiv2GuardedFileIo> open(const QString& path);
    ~Exiv2GuardedFileIo() override;

    Exiv2::byte* mmap(bool isWriteable = false) override;
    int munmap() override;
    // While mapped, the mapped length: exiv2 bounds its reads of the mapping by this size,
    // which must not change if the file does.
    size_t size() const override;

    // Whether a read of a mapping of the file has failed since it was opened.
    bool mappedReadFailed() const { return mappedReadFailed_; }

    // Shows zeros in place of the `length` bytes at each of `offsets` in every mapping
    // made from now on. The offsets lie close together (the overlay covers the pages from
    // the first to the last).
    void zeroInMapping(QList<qint64> offsets, qint64 length);

private:
    explicit Exiv2GuardedFileIo(int descriptor);
    void overlayZeros(Exiv2::byte* mapped);

    int descriptor_ = -1;
    std::optional<MappedReadGuard::Slot> guarded_;
    std::optional<size_t> mappedLength_;
    bool mappedReadFailed_ = false;
    QList<qint64> zeroedOffsets_;
    qint64 zeroedLength_ = 0;
};

}  // namespace sorvela
