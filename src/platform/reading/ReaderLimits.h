#pragma once

#include <QtGlobal>

#include <chrono>

namespace sorvela {

// What one read of a card file may take in its reader process before the reader is
// killed and the file counts as unreadable. Memory is what the reader holds (resident):
// a limit on address space would not do, since sanitizer builds reserve terabytes of it.
// CPU time counts every thread of the reader, so a busy machine, which stretches wall
// time, does not make an honest read fail.
struct ReaderLimits {
    using Duration = std::chrono::milliseconds;

    // Metadata, quick thumbnails and the other reads of a file's structure: what they may
    // hold above what the reader held when the read began, and their CPU time.
    qint64 structureMemory = 256LL << 20;
    Duration structureCpu{2000};

    // A decode may hold this much in all.
    qint64 decodeMemory = 1LL << 30;
    // A decode's CPU time: `decodeCpuBase` until the file has told the size of its
    // picture, then that plus `decodeCpuPerMegapixel` for each million pixels it
    // declares, never past `decodeCpuCeiling`.
    Duration decodeCpuBase{2000};
    Duration decodeCpuPerMegapixel{150};
    Duration decodeCpuCeiling{18000};

    // Every reader together; past it the largest busy one is killed.
    qint64 totalMemory = 2560LL << 20;
    // A reader holding more than this once idle is replaced rather than kept.
    qint64 idleMemory = 160LL << 20;
    // Any read, however little CPU it takes: a reader that is stopped or waits forever.
    Duration wallCeiling{60000};

    // A read its caller no longer wants may go on this long: one about done costs less than
    // starting another reader. Past it, a decode nobody will see gives its reader's CPU
    // and memory back.
    Duration abandonedGrace{100};

    // How often the busy readers are looked at.
    Duration pollInterval{10};
    // Idle readers kept ready, and how long more than that stay before they end.
    int keptIdle = 2;
    Duration idleLinger{5000};

    // The app's limits, stretched in a sanitizer build by its slowdown and its memory.
    static ReaderLimits standard();

    Duration decodeCpuFor(qint64 declaredPixels) const;
};

}  // namespace sorvela
