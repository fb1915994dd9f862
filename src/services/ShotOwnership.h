#pragma once

// Whose shot the files already at a copy's destination are. A RAW file and its sidecar
// are paired by base name alone, so a RAW copy must never take a base name under which
// another shot's RAW file or sidecar stands: the two photos would share one sidecar, and
// a rating given to one would be written into the other's. A file that is there but
// cannot be read is never guessed to be either shot's: the questions throw
// FileSystemError naming it. Private to CopyService.

#include <QString>

#include <optional>
#include <stop_token>

namespace sorvela::ShotOwnership {

// Whether a RAW file of another shot stands beside `destination` (where the RAW file
// `source` is to be copied) under the same base name. A RAW file there with another
// extension belongs to this shot when the source folder holds, beside `source`, the file
// of that extension with the same bytes (a camera that writes two RAW files per shot).
// `destination` itself is left to the caller.
bool anotherShotsRawBeside(const QString& destination, const QString& source,
                           const std::stop_token& stop = {});

// Whether `sidecar` holds exactly the bytes of `sourceSidecar`: a job killed after naming
// a shot's sidecar but before its RAW file leaves such a sidecar alone, and it is that
// shot's.
bool isCopyOfSidecar(const QString& sidecar, const std::optional<QString>& sourceSidecar,
                     const std::stop_token& stop = {});

}  // namespace sorvela::ShotOwnership
