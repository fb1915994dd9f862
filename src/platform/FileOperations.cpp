#include "platform/FileOperations.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/CancellationError.h"
#include "platform/CardFile.h"
#include "platform/DeviceReadBack.h"
#include "platform/FileSystemError.h"
#include "platform/MountTable.h"
#include "platform/Texts.h"

namespace sorvela {

QString FileSystemError::reasonFor(int code) {
    switch (code) {
        case EMFILE:
            return Texts::localized("Sorvela has too many files open");
        case ENFILE:
            return Texts::localized("The computer has too many files open");
        case FileSystemError::notAFile:
            return Texts::localized("Not an ordinary file");
        default:
            return QString::fromLocal8Bit(std::strerror(code));
    }
}

FileSystemError FileSystemError::fromErrno(const char* what, const QString& path, int code) {
    const QString name = QFileInfo(path).fileName();
    return FileSystemError(Texts::format(Texts::localized("%@ \u201C%@\u201D: %@."),
                                         {Texts::localized(what), name, reasonFor(code)}),
                           code);
}

FileSystemError FileSystemError::notKept(const QString& path) {
    // Said plainly, so that nobody erases the card's originals on such a drive's word.
    return FileSystemError(
        Texts::format(Texts::localized("Couldn't save \u201C%@\u201D: the drive didn't keep what "
                                       "was written to it. It may be failing, or be smaller "
                                       "than it claims."),
                      {QFileInfo(path).fileName()}),
        EIO);
}

FileSystemError FileSystemError::readsDifferently(const QString& path) {
    return FileSystemError(
        Texts::format(Texts::localized("Couldn't copy \u201C%@\u201D: it gave different bytes "
                                       "each time it was read. The card or its reader may be "
                                       "failing."),
                      {QFileInfo(path).fileName()}),
        EIO);
}

namespace FileOperations {

namespace {

QByteArray native(const QString& path) {
    return path.toUtf8();
}

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Large enough that a card reader streams at its full rate.
constexpr size_t bufferSize = 4 << 20;

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Copies by reads and writes through a buffer of `bufferBytes`, adding every byte to
// `digest` when given; returns 0 or the errno value of the failure.
int copyBuffered(int in, int out, size_t bufferBytes, ContentDigest* digest) {
    std::unique_ptr<char[]> buffer(new char[bufferBytes]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), bufferBytes);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        if (!writeAll(out, buffer.get(), static_cast<size_t>(got))) {
            return errno;
        }
        if (digest != nullptr) {
            digest->add(buffer.get(), static_cast<size_t>(got));
        }
    }
}

// From this size on, a copy that is hashed is copied in the kernel where it can be, and
// hashed afterwards.
constexpr off_t kernelCopyLeast = 1 << 20;

// Adds the whole file open at `in` to `digest`; 0 or the errno value of the failure.
int hashFile(int in, ContentDigest& digest) {
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(in, buffer.get(), bufferSize, at);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        digest.add(buffer.get(), static_cast<size_t>(got));
        at += got;
    }
}

// Copies in the kernel (reflinks or server-side copies where the file system offers
// them), setting `inKernel`; falls back to buffered copying, which adds every byte to
// `digest` when given, when the pair of files does not allow it. Returns 0 or the errno
// value of the failure.
int copyContents(int in, int out, ContentDigest* digest, bool& inKernel) {
    inKernel = false;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied > 0) {
            inKernel = true;
            continue;
        }
        if (copied == 0) {
            // Some pseudo files report an end at once; read them the ordinary way.
            return inKernel ? 0 : copyBuffered(in, out, bufferSize, digest);
        }
        if (errno == EINTR) {
            continue;
        }
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                 errno == EOPNOTSUPP || errno == EBADF || errno == ESPIPE;
        if (unsupported && !inKernel) {
            return copyBuffered(in, out, bufferSize, digest);
        }
        return errno;
    }
}

}  // namespace

Digested copyInto(const QString& source, int out, ContentDigest* digest) {
    Descriptor in(openCardFile(source));
    if (!in.valid()) {
        throw FileSystemError::fromErrno("Couldn't read", source, errno);
    }
    struct stat facts {};
    if (::fstat(in.get(), &facts) != 0) {
        throw FileSystemError::fromErrno("Couldn't read", source, errno);
    }
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    int code = 0;
    bool inKernel = false;
    if (digest != nullptr && facts.st_size < kernelCopyLeast) {
        // A small file passes through a buffer of its size and is hashed on the way.
        code = copyBuffered(in.get(), out, size_t(std::max<off_t>(facts.st_size, 0)) + 1, digest);
    } else {
        // The kernel copies a large file faster than a buffer does, but only within one file
        // system; between two (a card and a disk) the bytes pass through our buffer and are
        // hashed there. What the kernel copied is hashed from the source's pages, which
        // are in memory by now: the card is not read again unless they have gone.
        code = copyContents(in.get(), out, digest, inKernel);
        if (code == 0 && inKernel && digest != nullptr) {
            code = hashFile(in.get(), *digest);
        }
    }
    if (code != 0) {
        throw FileSystemError::fromErrno("Couldn't copy", source, code);
    }
    // Permissions and times as the camera left them; set-id bits are never carried.
    if (::fchmod(out, facts.st_mode & 0777) != 0) {
        throw FileSystemError::fromErrno("Couldn't copy", source, errno);
    }
    const struct timespec times[2] = {facts.st_atim, facts.st_mtim};
    if (::futimens(out, times) != 0) {
        throw FileSystemError::fromErrno("Couldn't copy", source, errno);
    }
    return inKernel ? Digested::fromSourceAfter : Digested::asWritten;
}

void moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray fromPath = native(from);
    const QByteArray toPath = native(to);
    if (::renameat2(AT_FDCWD, fromPath.constData(), AT_FDCWD, toPath.constData(),
                    RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw FileSystemError::fromErrno("Couldn't move into place", to, errno);
    }
    // The file system cannot refuse a replacing rename itself: a hard link can.
    if (::link(fromPath.constData(), toPath.constData()) == 0) {
        ::unlink(fromPath.constData());
        return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) {
        throw FileSystemError::fromErrno("Couldn't move into place", to, errno);
    }
    // Neither is offered (some FUSE volumes): test, then rename. The window between the
    // two is the narrowest this file system allows.
    struct stat facts {};
    if (::lstat(toPath.constData(), &facts) == 0) {
        throw FileSystemError::fromErrno("Couldn't move into place", to, EEXIST);
    }
    if (::rename(fromPath.constData(), toPath.constData()) != 0) {
        throw FileSystemError::fromErrno("Couldn't move into place", to, errno);
    }
}

namespace {

// Removes the entry `name` of the folder `parent`, descending into folders through
// descriptors opened without following links.
void removeEntry(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
        return;
    }
    if (errno != EISDIR && errno != EPERM) {
        return;
    }
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const struct dirent* entry = ::readdir(folder)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..") {
            names.push_back(child);
        }
    }
    for (const auto& child : names) {
        removeEntry(::dirfd(folder), child.c_str());
    }
    ::closedir(folder);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

bool removeItem(const QString& path) {
    removeEntry(AT_FDCWD, native(path).constData());
    return !exists(path);
}

QString resolvedFolderPath(const QString& path) {
    const auto child = [](const QByteArray& folder, const QByteArray& name) {
        return folder.endsWith('/') ? folder + name : folder + '/' + name;
    };
    QByteArray resolved = "/";
    if (!path.startsWith(u'/')) {
        if (char* here = ::realpath(".", nullptr)) {
            resolved = here;
            ::free(here);
        }
    }
    QList<QByteArray> toMake;
    QList<QByteArray> unresolved;
    for (const QByteArray& name : native(path).split('/')) {
        if (name.isEmpty() || name == ".") {
            continue;
        }
        if (!unresolved.isEmpty()) {
            unresolved.append(name);
        } else if (!toMake.isEmpty()) {
            // A folder still to be made is a plain folder: its ".." is the one it is made in.
            if (name == "..") {
                toMake.removeLast();
            } else {
                toMake.append(name);
            }
        } else if (char* real = ::realpath(child(resolved, name).constData(), nullptr)) {
            // What exists is followed as the kernel follows it, links and ".." included.
            resolved = real;
            ::free(real);
        } else if (name != ".." && !exists(QString::fromUtf8(child(resolved, name)))) {
            toMake.append(name);
        } else {
            // Neither there to follow nor to be made (a dangling link, a file, a folder
            // that cannot be searched): kept as written, for making it to fail on.
            unresolved.append(name);
        }
    }
    for (const QByteArray& name : toMake + unresolved) {
        resolved = child(resolved, name);
    }
    return QString::fromUtf8(resolved);
}

void createFolders(const QString& path) {
    const QByteArray full = native(path);
    struct stat facts {};
    if (::stat(full.constData(), &facts) == 0) {
        if (!S_ISDIR(facts.st_mode)) {
            throw FileSystemError::fromErrno("Couldn't create the folder", path, ENOTDIR);
        }
        return;
    }
    for (qsizetype i = 1; i <= full.size(); ++i) {
        if (i < full.size() && full[i] != '/') {
            continue;
        }
        const QByteArray prefix = full.left(i);
        if (::mkdir(prefix.constData(), 0777) == 0 || errno == EEXIST) {
            continue;
        }
        throw FileSystemError::fromErrno("Couldn't create the folder", path, errno);
    }
    if (::stat(full.constData(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path, ENOTDIR);
    }
}

bool isPrivateFolder(const QString& path) {
    struct stat facts {};
    return ::lstat(native(path).constData(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == ::geteuid() && (facts.st_mode & 077) == 0;
}

void ensurePrivateFolder(const QString& path) {
    const QByteArray full = native(path);
    if (::mkdir(full.constData(), 0700) != 0 && errno != EEXIST) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path, errno);
    }
    // Opened without following a link, so the checks and the mode change below apply to
    // the folder itself and nothing can be swapped in between.
    Descriptor folder(::open(full.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path,
                                         errno == ELOOP ? EEXIST : errno);
    }
    struct stat facts {};
    if (::fstat(folder.get(), &facts) != 0) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path, errno);
    }
    if (facts.st_uid != ::geteuid()) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path, EPERM);
    }
    if ((facts.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) {
        throw FileSystemError::fromErrno("Couldn't create the folder", path, errno);
    }
}

std::optional<qint64> sizeOf(const QString& path) {
    struct stat facts {};
    if (::lstat(native(path).constData(), &facts) != 0) {
        return std::nullopt;
    }
    return static_cast<qint64>(facts.st_size);
}

bool exists(const QString& path) {
    struct stat facts {};
    return ::lstat(native(path).constData(), &facts) == 0;
}

bool FileVersion::operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

std::optional<FileVersion> versionOf(const QString& path) {
    struct stat facts {};
    if (::lstat(native(path).constData(), &facts) != 0) {
        return std::nullopt;
    }
    return FileVersion{facts.st_dev, facts.st_ino, qint64(facts.st_size), facts.st_mtim,
                       facts.st_ctim};
}

namespace {

// The folder at `path`, or else the nearest one above it by its path that opens, as a
// descriptor that only names it (no read permission needed); -1 when none opens.
int openNearestFolder(QByteArray path) {
    for (;;) {
        const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 || path == "/" || path == ".") {
            return fd;
        }
        while (path.size() > 1 && path.endsWith('/')) {
            path.chop(1);
        }
        const qsizetype slash = path.lastIndexOf('/');
        path = slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
    }
}

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether walking up by ".." from the folder open at `at` meets `outer`. ".." leaves a
// mount for the folder it is mounted on: every folder on the way is one that holds `at`,
// whichever name or mount reached it.
bool walksUpTo(Descriptor& at, const struct stat& outer) {
    struct stat here {};
    if (::fstat(at.get(), &here) != 0) {
        return false;
    }
    for (;;) {
        if (isSameFile(here, outer)) {
            return true;
        }
        Descriptor up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!up.valid() || ::fstat(up.get(), &above) != 0 || isSameFile(above, here)) {
            return false;
        }
        at.reset(up.release());
        here = above;
    }
}

// The mount through which the file open at `fd` was reached, as the kernel's mount table
// lists it.
std::optional<MountInfoEntry> mountOf(int fd, const QList<MountInfoEntry>& table) {
    struct statx facts {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &facts) != 0 ||
        (facts.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    for (const MountInfoEntry& entry : table) {
        if (entry.id == facts.stx_mnt_id) {
            return entry;
        }
    }
    return std::nullopt;
}

bool isPathWithin(const QString& inner, const QString& outer) {
    return outer == u'/' || inner == outer || inner.startsWith(outer + u'/');
}

// Whether the folder open at `at` was reached through a mount of a folder inside the one
// at `folder` (open as `outer`): a mount of the same file system whose root lies inside
// it. Going up from there by ".." leaves that mount before it meets `folder`.
bool isMountInside(int at, int outer, const QString& folder,
                   const QList<MountInfoEntry>& table) {
    char* real = ::realpath(native(folder).constData(), nullptr);
    if (!real) {
        return false;
    }
    const QString realFolder = QString::fromUtf8(real);
    ::free(real);
    const auto inner = mountOf(at, table);
    const auto outerMount = mountOf(outer, table);
    if (!inner || !outerMount || !isPathWithin(realFolder, outerMount->mountPoint)) {
        return false;
    }
    // Where `folder` lies in its file system: below its mount's root as below its mount point.
    const QString below =
        realFolder.mid(outerMount->mountPoint == u'/' ? 0 : outerMount->mountPoint.size());
    return isPathWithin(inner->root, QDir::cleanPath(outerMount->root + u'/' + below));
}

// Where the folder open at `at` lies in the file system of `mount`, which it was reached
// through: below the mount's root as it lies below the mount point. The mount's root when
// its path cannot be told (a folder since removed, or reached from outside this process's
// view), which names no place beyond the mount's own.
QString placeInMount(int at, const MountInfoEntry& mount) {
    QByteArray link(PATH_MAX, '\0');
    const QByteArray descriptor = "/proc/self/fd/" + QByteArray::number(at);
    const ssize_t length = ::readlink(descriptor.constData(), link.data(), size_t(link.size()));
    const QString path =
        length > 0 && length < link.size() ? QString::fromUtf8(link.left(length)) : QString();
    if (!path.startsWith(u'/') || !isPathWithin(path, mount.mountPoint)) {
        return mount.root;
    }
    return QDir::cleanPath(mount.root + u'/' + path.mid(mount.mountPoint.size()));
}

// A mount backed by other file systems shows a folder of theirs again: an overlay writes
// into its upper layer and shows its lower ones beneath it; a disk image mounted through
// a loop device keeps all that is written into it in one file. Each of those is another
// path to judge, through as many such mounts as lead there.
constexpr int mountsToFollow = 8;

bool liesWithin(const QString& path, const QString& folder, int mountsLeft);

// Whether the folder open at `at` is one of `folder` shown by such a mount: the same place
// in one of its layers lies within `folder`, or something it writes into wherever it
// writes does.
bool isBackedWithin(int at, const QString& folder, const QList<MountInfoEntry>& table,
                    int mountsLeft) {
    const auto mount = mountsLeft > 0 ? mountOf(at, table) : std::nullopt;
    if (!mount) {
        return false;
    }
    const MountBacking backing = MountTable().backingOf(*mount);
    if (backing.layers.isEmpty() && backing.stores.isEmpty()) {
        return false;
    }
    const QString place = placeInMount(at, *mount);
    for (const QString& layer : backing.layers) {
        if (liesWithin(QDir::cleanPath(layer + u'/' + place), folder, mountsLeft - 1)) {
            return true;
        }
    }
    return std::any_of(backing.stores.begin(), backing.stores.end(), [&](const QString& store) {
        return liesWithin(store, folder, mountsLeft - 1);
    });
}

bool liesWithin(const QString& path, const QString& folder, int mountsLeft) {
    Descriptor outer(::open(native(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat outerFacts {};
    if (!outer.valid() || ::fstat(outer.get(), &outerFacts) != 0) {
        return false;
    }
    Descriptor at(openNearestFolder(native(path)));
    struct stat here {};
    if (!at.valid() || ::fstat(at.get(), &here) != 0) {
        return false;
    }
    const QList<MountInfoEntry> table = MountTable().entries().value_or(QList<MountInfoEntry>());
    if (here.st_dev == outerFacts.st_dev && isMountInside(at.get(), outer.get(), folder, table)) {
        return true;
    }
    if (isBackedWithin(at.get(), folder, table, mountsLeft)) {
        return true;
    }
    return walksUpTo(at, outerFacts);
}

}  // namespace

bool liesWithinFolder(const QString& path, const QString& folder) {
    return liesWithin(path, folder, mountsToFollow);
}

namespace {

// Reads `length` bytes at `offset`: 0, -1 when the file ends first, or the errno value of
// a failure.
int readExactly(int fd, char* buffer, qint64 length, qint64 offset) {
    while (length > 0) {
        const ssize_t got = ::pread(fd, buffer, static_cast<size_t>(length), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return -1;
        }
        buffer += got;
        length -= got;
        offset += got;
    }
    return 0;
}

// A file that exists but could not be read, and the errno value of why.
struct Unreadable {
    QString path;
    int code = 0;
};

// Where the second file of a comparison is read from.
enum class SecondFrom { pageCache, device };

// Whether the file open at `second` (at `b`) holds, as its device gives it back, the
// `size` bytes of the file open at `first` (at `a`). Each is read once: the first in step
// with what the device gives of the second.
bool compareWithDevice(int first, const QString& a, int second, const QString& b, qint64 size,
                       const std::stop_token& stop, std::optional<Unreadable>& unreadable) {
    std::vector<char> left;
    qint64 compared = 0;
    bool equal = true;
    const int error =
        DeviceReadBack::readEach(second, b, [&](const char* data, size_t length, qint64 offset) {
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            left.resize(std::max(left.size(), length));
            const int result = offset + qint64(length) > size
                                   ? -1
                                   : readExactly(first, left.data(), qint64(length), offset);
            if (result > 0) {
                unreadable = Unreadable{a, result};
            }
            equal = result == 0 && std::memcmp(left.data(), data, length) == 0;
            compared = offset + qint64(length);
            return equal;
        });
    if (error != 0) {
        unreadable = Unreadable{b, error};
        return false;
    }
    return equal && compared == size;
}

// Whether both files are `size` bytes long and hold equal bytes. A file that is missing
// or of another size differs; one that cannot be opened or read otherwise is put in
// `unreadable`, and differs too.
bool compareContents(const QString& a, const QString& b, qint64 size, SecondFrom secondFrom,
                     const std::stop_token& stop, std::optional<Unreadable>& unreadable) {
    auto opened = [&](const QString& path) {
        const int fd = openCardFile(path);
        if (fd < 0 && errno != ENOENT && !unreadable) {
            unreadable = Unreadable{path, errno};
        }
        return fd;
    };
    Descriptor first(opened(a));
    Descriptor second(opened(b));
    if (!first.valid() || !second.valid()) {
        return false;
    }
    struct stat factsA {};
    struct stat factsB {};
    if (::fstat(first.get(), &factsA) != 0 || ::fstat(second.get(), &factsB) != 0 ||
        factsA.st_size != size || factsB.st_size != size) {
        return false;
    }
    ::posix_fadvise(first.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (secondFrom == SecondFrom::device) {
        return compareWithDevice(first.get(), a, second.get(), b, size, stop, unreadable);
    }
    ::posix_fadvise(second.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr qint64 chunk = 1 << 20;
    std::vector<char> left(static_cast<size_t>(std::min(chunk, std::max<qint64>(size, 1))));
    std::vector<char> right(left.size());
    for (qint64 offset = 0; offset < size;) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        const qint64 length = std::min<qint64>(static_cast<qint64>(left.size()), size - offset);
        auto read = [&](int fd, char* buffer, const QString& path) {
            const int result = readExactly(fd, buffer, length, offset);
            if (result > 0) {
                unreadable = Unreadable{path, result};
            }
            return result == 0;
        };
        if (!read(first.get(), left.data(), a) || !read(second.get(), right.data(), b) ||
            std::memcmp(left.data(), right.data(), static_cast<size_t>(length)) != 0) {
            return false;
        }
        offset += length;
    }
    return true;
}

}  // namespace

bool haveEqualContents(const QString& a, const QString& b, qint64 size,
                       const std::stop_token& stop) {
    std::optional<Unreadable> unreadable;
    return compareContents(a, b, size, SecondFrom::pageCache, stop, unreadable);
}

bool isCopyOnDevice(const QString& source, const QString& copy, qint64 size,
                    const std::stop_token& stop) {
    std::optional<Unreadable> unreadable;
    return compareContents(source, copy, size, SecondFrom::device, stop, unreadable);
}

bool isKeptOnDevice(const QString& path) {
    const Descriptor in(openCardFile(path));
    if (!in.valid()) {
        throw FileSystemError::fromErrno("Couldn't read", path, errno);
    }
    ContentDigest inMemory;
    if (const int code = hashFile(in.get(), inMemory); code != 0) {
        throw FileSystemError::fromErrno("Couldn't read", path, code);
    }
    try {
        return DeviceReadBack::holdsWritten(in.get(), path, inMemory);
    } catch (const FileSystemError&) {
        // What the device cannot give back it does not hold. A write-back of the file that
        // failed is reported here too, once, as the read's error.
        return false;
    }
}

bool haveEqualContentsOrThrow(const QString& a, const QString& b, qint64 size,
                              const std::stop_token& stop) {
    std::optional<Unreadable> unreadable;
    const bool equal = compareContents(a, b, size, SecondFrom::pageCache, stop, unreadable);
    if (unreadable) {
        throw FileSystemError::fromErrno("Couldn't read", unreadable->path, unreadable->code);
    }
    return equal;
}

void syncFolder(const QString& folder) {
    Descriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

std::optional<qint64> availableCapacity(const QString& path) {
    struct statvfs facts {};
    if (::statvfs(native(path).constData(), &facts) != 0 || facts.f_frsize == 0) {
        return std::nullopt;
    }
    const unsigned long long bytes =
        static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize;
    return static_cast<qint64>(std::min<unsigned long long>(bytes, INT64_MAX));
}

}  // namespace FileOperations
}  // namespace sorvela
