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
// A volume that is busy is often only briefly so: a failed attempt is tried once more,
// 0.8 seconds later, on the same drive.
namespace VolumeEjector {

// Blocks the calling thread until the drive is gone or both attempts failed (call it off
// the main thread). Returns none on success: every file system of the drive is
// unmounted and, where udisks2 knows the drive, it was ejected or powered off. Else the
// second attempt's reason. A volume that is no longer mounted when asked counts as
// ejected.
std::optional<QString> unmountAndEject(const QString& mountPoint);

}  // namespace VolumeEjector
}  // namespace sorvela
