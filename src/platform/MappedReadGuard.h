#pragma once

#include <cstddef>
#include <optional>

namespace sorvela {

// Keeps a failed read of a mapped file from killing the process. When a page of a file
// mapping cannot be read (the card was pulled, a sector is bad, another program cut the
// file short) the kernel sends SIGBUS, whose default ends the process. Inside a guarded
// mapping the faulting page and everything after it are replaced by zeros instead, the
// read goes on, and the guard remembers that the mapping failed: what was read from it
// must then be thrown away. Faults elsewhere, and a SIGBUS some program sent, go to the
// handler that was there before.
namespace MappedReadGuard {

using Slot = int;

// Guards the `length` bytes mapped at `begin` (read-only) until release(); none when
// too many mappings are guarded at once (one per thread reading is what is expected).
std::optional<Slot> guard(const void* begin, std::size_t length);

// Ends the guard of a mapping, before it is unmapped (waiting, should a fault's handler be
// replacing part of it right then). Returns whether a read of it failed.
bool release(Slot slot);

}  // namespace MappedReadGuard

}  // namespace sorvela
