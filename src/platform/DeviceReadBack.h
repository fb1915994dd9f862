#pragma once

#include <QString>

#include <cstddef>
#include <functional>

#include "platform/ContentDigest.h"

namespace sorvela {

// Some drives answer every write and every sync as done and keep less than they were given
// (fake-capacity cards and sticks, some failing drives); reading such a file back through
// the page cache only gives back what was written. These reads go to the device.
namespace DeviceReadBack {

// Whether the file open at `fd` (at `path`) holds on its device
// exactly the bytes `written` saw. Call once its data is synced. The file is read through
// a fresh descriptor: with O_DIRECT where the file system allows it, else after its cached
// pages are dropped (a file system that keeps them anyway, such as one whose fresh
// descriptors read from their server, is read through the fresh descriptor as it comes).
// Throws FileSystemError naming `path` when it cannot be read.
bool holdsWritten(int fd, const QString& path, const ContentDigest& written);

// Reads the file open at `fd` (at `path`) from its device, as holdsWritten() does, handing
// its bytes in order to `take`, a chunk at a time with the offset it starts at. A read that
// has to start over in another way starts again at offset 0. Reading stops early when
// `take` returns false. Returns 0, or the errno value of why the file could not be read.
using Chunk = std::function<bool(const char* data, size_t size, qint64 offset)>;
int readEach(int fd, const QString& path, const Chunk& take);

}  // namespace DeviceReadBack
}  // namespace sorvela
