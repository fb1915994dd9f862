#include "platform/reading/ReaderLimits.h"

#include <algorithm>

namespace sorvela {

ReaderLimits ReaderLimits::standard() {
    ReaderLimits limits;
    // Sanitizer builds run the same reads several times slower, and hold more for them:
    // shadow memory for all they touch, and freed memory kept back to catch late uses.
    constexpr int slowdown = SORVELA_SANITIZER_SLOWDOWN;
    constexpr int memoryFactor = SORVELA_SANITIZER_MEMORY_FACTOR;
    limits.structureCpu *= slowdown;
    limits.decodeCpuBase *= slowdown;
    limits.decodeCpuPerMegapixel *= slowdown;
    limits.decodeCpuCeiling *= slowdown;
    limits.wallCeiling *= slowdown;
    limits.structureMemory *= memoryFactor;
    limits.decodeMemory *= memoryFactor;
    limits.totalMemory *= memoryFactor;
    limits.idleMemory *= memoryFactor;
    return limits;
}

ReaderLimits::Duration ReaderLimits::decodeCpuFor(qint64 declaredPixels) const {
    const Duration forPixels(decodeCpuPerMegapixel.count() * std::max<qint64>(declaredPixels, 0) /
                             1'000'000);
    return std::min(decodeCpuBase + forPixels, decodeCpuCeiling);
}

}  // namespace sorvela
