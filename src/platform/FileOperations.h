#pragma once

#include <QString>

#include <sys/types.h>
#include <time.h>

#include <optional>
#include <stop_token>

#include "platform/ContentDigest.h"

namespace sorvela {

// The file operations a verified copy needs, done the careful way: data flushed before a
// name is given, names never replaced, links never followed when removing.
namespace FileOperations {

// How copyInto's digest saw the bytes it copied.
enum class Digested {
    // As they passed through the process on their way into the copy.
    asWritten,
    // The kernel copied them; the digest is of the source read again afterwards (from its
    // pages in memory, unless they had gone), so a source that reads differently the
    // second time makes it differ from what was written.
    fromSourceAfter,
};

// Copies the regular file `source` into `out`, an open, empty file (an AtomicFileWriter's,
// which then flushes and names it). Uses in-kernel copying where the file systems allow
// it, else large buffered reads and writes; carries the modification time and the
// permissions. With a `digest`, every byte copied is added to it, in order. Throws
// FileSystemError naming the source.
Digested copyInto(const QString& source, int out, ContentDigest* digest = nullptr);

// Gives `from` the name `to`, refusing when anything already stands at `to` (throws
// FileSystemError with EEXIST). Atomic where the file system supports it.
void moveWithoutReplacing(const QString& from, const QString& to);

// Removes the file or empty-able tree at `path` without following any link inside it;
// errors are ignored. Returns true when nothing is left at `path`.
bool removeItem(const QString& path);

// The one spelling of the folder `path` under which a job checks it, makes it and writes
// into it, so that all three reach the same folder: the part that exists as the kernel
// resolves it (links and ".." followed), then the folders still to be made, where a ".."
// undoes the name before it, as it does once that name is a plain folder. Made as written
// instead, "missing/../link" would lead through a link that no check of "missing" saw.
QString resolvedFolderPath(const QString& path);

// Creates `path` and its missing parents (mode 0777 before the umask). Throws
// FileSystemError when a component cannot be made or is not a folder.
void createFolders(const QString& path);

// Makes `path` a folder only this user can enter (mode 0700), creating it when missing.
// Refuses (FileSystemError) when what stands there is a link, not a folder, or belongs
// to someone else: a shared temporary folder may hold things planted by other users.
void ensurePrivateFolder(const QString& path);
// Whether `path` is such a folder already (never follows a link).
bool isPrivateFolder(const QString& path);

// The size of what stands at `path`, without following a final link; none when it
// cannot be read.
std::optional<qint64> sizeOf(const QString& path);

// Whether anything (a dangling link included) stands at `path`.
bool exists(const QString& path);

// Which file stands at a path, and which writing of it: another file put under the name,
// or the same one written again, compares unequal, even when it keeps its size.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    // The modification time, which a program may set back, and the change time, which
    // no program can: every write moves it.
    struct timespec modified {};
    struct timespec changed {};

    bool operator==(const FileVersion& other) const;
};
// The version of what stands at `path`, without following a final link; none when
// nothing does or it cannot be read.
std::optional<FileVersion> versionOf(const QString& path);

// Whether the folder at `path` is `folder` or lies inside it as the file system reaches
// it, rather than as its path reads: through links, and through other mounts of the
// folder (a bind mount, the card mounted twice), which show it with its own device and
// inode, or of a folder inside it (a bind mount of the card's DCIM folder), whose root
// the kernel's mount table places inside it. Also when `path` is on a mount that shows
// `folder` from another file system: an overlay one of whose layers, at the same place, or
// whose work folder lies within `folder`; a disk image mounted through a loop device
// whose image file does. A `path` that does not exist yet is judged by the nearest folder
// above it that does, where it would be made. False when either cannot be opened or the
// way up from `path` cannot be followed.
bool liesWithinFolder(const QString& path, const QString& folder);

// Whether the files at `a` and `b` are both `size` bytes long and hold equal bytes, all
// of them. False when either cannot be read or is of another size. Throws
// CancellationError once `stop` is requested: comparing large files takes a while.
bool haveEqualContents(const QString& a, const QString& b, qint64 size,
                       const std::stop_token& stop = {});
// Whether the file at `copy` holds every byte of `source`, `size` bytes, as its device
// gives them back: it is read past the page cache (DeviceReadBack), each file once. A copy
// the device does not give back whole, or cannot give back, differs.
bool isCopyOnDevice(const QString& source, const QString& copy, qint64 size,
                    const std::stop_token& stop = {});
// Whether the file at `path` gives back from its device the bytes it reads as now, from
// its pages in memory where it has them. A file another program wrote onto a drive that
// keeps less than it acknowledges reads whole until those pages go. A file its device
// does not give back at all is not kept either. Reads the file twice: meant for small
// files (sidecars). Throws FileSystemError naming it when it cannot be read even from
// memory.
bool isKeptOnDevice(const QString& path);
// The same as haveEqualContents, for a decision that must not be guessed: a file that is there but
// cannot be opened or read (too many files open, a loop of links, a failing device) throws
// FileSystemError naming it, rather than counting as different. A missing file differs.
bool haveEqualContentsOrThrow(const QString& a, const QString& b, qint64 size,
                              const std::stop_token& stop = {});

// Asks a folder to record its entries on the device. Best effort: some file systems refuse
// to sync a folder.
void syncFolder(const QString& folder);

// The bytes an unprivileged user may still write on the volume holding `path`; none when
// the file system does not say.
std::optional<qint64> availableCapacity(const QString& path);

}  // namespace FileOperations
}  // namespace sorvela
