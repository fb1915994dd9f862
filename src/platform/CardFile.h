#pragma once

#include <QString>

class QFile;

namespace sorvela {

// Opens a file of a card or a source folder to read, never waiting in the open itself:
// a pipe under a photo's name (or a device node, or a socket) would hold an ordinary open
// until something writes to it, and with it the thread and whatever that thread holds.
// Anything but a regular file is refused before a byte of it is read; a regular file is
// then read as ever, with reads that wait for the card.
//
// Every reader of what a card holds opens its file here: the image sources, the metadata
// readers, the video source, sidecars, the copy job's reads of its sources, and presets.
//
// A close-on-exec descriptor, or -1 with errno set: EISDIR for a folder,
// FileSystemError::notAFile for any other kind of file. `flags` are added to the open
// (O_NOFOLLOW, O_DIRECT).
int openCardFile(const QString& path, int flags = 0);

// The same into `file`, which is not yet open and then owns the descriptor. Opened this
// way a QFile no longer knows its name.
bool openCardFile(const QString& path, QFile& file);

}  // namespace sorvela
