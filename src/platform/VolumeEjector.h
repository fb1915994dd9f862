#pragma once

#include <QString>

#include <optional>

namespace sorvela {

// Takes a volume off the system so it can be pulled out safely: every file system of the
// drive that holds the volume is unmounted (all partitions of a card, not just the one
// shown), then the drive is ejected or powered off. Goes through udisks2 on the system
// bus, which asks for permission where the desktop requires it; where udisks2 does not
// run or does not know the device (a RAM disk, a container), the file systems are
// unmounted with umount(8) and nothing is ejected.
//
// One attempt: a busy volume fails at once, and retrying is the caller's choice.
namespace VolumeEjector {

// Blocks the calling thread until the drive is gone or the attempt failed (call it off
// the main thread). Returns none on success, else the reason. A volume that is no longer
// mounted counts as ejected.
std::optional<QString> unmountAndEject(const QString& mountPoint);

}  // namespace VolumeEjector
}  // namespace sorvela
