#pragma once

namespace sorvela::LargeBlocks {

// Has blocks of a megabyte or more (decoded pictures, a video decoder's frames) mapped
// from the system one by one and given back as soon as they are freed. glibc otherwise
// raises its threshold for that to the largest block freed so far, up to 32 MiB, and keeps
// smaller blocks in the heap of the thread that freed them: a video's decoder threads
// then leave hundreds of megabytes behind in heaps that later decoders' threads do not
// reuse. Call at start-up, before other threads run.
void mapFromTheSystem();

}  // namespace sorvela::LargeBlocks
