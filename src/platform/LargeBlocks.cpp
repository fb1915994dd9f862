#include "platform/LargeBlocks.h"

#include <malloc.h>

namespace sorvela::LargeBlocks {

void mapFromTheSystem() {
    // Setting the threshold keeps glibc from moving it.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace sorvela::LargeBlocks
