#pragma once

#include <QtGlobal>

namespace sorvela::OpenFileLimit {

// Raises this process's soft limit on open files to its hard limit. The soft limit a
// desktop session hands down (often 1024, sometimes less) is kept low for old programs
// that wait with select(); Qt waits with poll(), and a copy job holds a few files open per
// photo until the batch it belongs to is on the device. Leaves the limit as it is when it
// cannot be raised.
void raiseToHardLimit();

// This process's soft limit on open files now; a large count when it is unlimited or
// cannot be read.
qint64 soft();

}  // namespace sorvela::OpenFileLimit
