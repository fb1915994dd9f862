#pragma once

#include <QString>

#include "platform/ContentDigest.h"

namespace sorvela {

// Some drives answer every write and every sync as done and keep less than they were given
// (fake-capacity cards and sticks, some failing drives); reading such a file back through
// the page cache only gives back what was written. These reads go to the device.
namespace DeviceReadBack {

// Whether the file open at `fd` (at `path`, where its writer keeps it) holds on its device
// exactly the bytes `written` saw. Call once its data is synced. The file is read through
// a fresh descriptor: with O_DIRECT where the file system allows it, else after its cached
// pages are dropped (a file system that keeps them anyway, such as one whose fresh
// descriptors read from their server, is read through the fresh descriptor as it comes).
// Throws FileSystemError naming `path` when it cannot be read.
bool holdsWritten(int fd, const QString& path, const ContentDigest& written);

}  // namespace DeviceReadBack
}  // namespace sorvela
