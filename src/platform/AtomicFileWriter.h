#pragma once

#include <QByteArrayView>
#include <QString>

#include "platform/ContentDigest.h"

namespace sorvela {

// Writes a file so that its final name only ever holds complete contents: the bytes go to
// a temporary file beside it, every write and the flush to the device are checked, and
// only then does the file get its name. On any failure the temporary file is removed and
// whatever stood under the final name keeps its bytes.
//
// The temporary name is our own (hidden, ".sorvela-" and a random part, ".partial") and
// made exclusively, so two writers into one folder never touch each other's files and a
// user's own "photo.jpg.partial" is never touched at all. The writer locks the temporary
// file before it relies on it and keeps it locked until it is named or removed, so a
// process killed mid-write leaves one that anybody can tell apart from one still being
// written (removeAbandonedTemporaries). A file system that cannot lock it fails the write.
//
// All failures throw FileSystemError, naming the final file.
class AtomicFileWriter {
public:
    enum class Naming {
        replace,       // an existing file under the final name is replaced
        keepExisting,  // an existing file under the final name makes commit() fail (EEXIST)
    };

    // Creates the temporary file in the folder of `path`.
    explicit AtomicFileWriter(QString path);
    // Removes the temporary file unless committed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    const QString& path() const { return path_; }
    const QString& temporaryPath() const { return temporary_; }
    // The open temporary file, for writers that stream into it themselves (they must
    // report their own write failures; commit() checks the flush).
    int descriptor() const { return fd_; }

    // Writes all of `bytes` at the current position.
    void write(QByteArrayView bytes);

    // Copies the regular file `source` into the file (FileOperations::copyInto), adding its
    // bytes to digest(). Throws FileSystemError naming the source.
    void copyFrom(const QString& source);

    // What was written so far, for checkOnDevice(): write() adds to it, and writers that
    // stream into descriptor() add every byte they write, in order.
    ContentDigest& digest() { return digest_; }
    // Reads the file back from its device, past the page cache, once its data is synced
    // (by syncData() or a sync of its volume), before publish() or commit(), and fails
    // unless it holds what digest() saw: some drives acknowledge writes they do not keep.
    // A failure removes the temporary file. Where digest() saw a source copied by
    // copyFrom() only when it was read again, a source that the device does not give back
    // as digest() saw it is what failed, and the failure names it.
    void checkOnDevice();

    // Flushes the data to the device, gives the file its final name and closes it. A new
    // file gets the usual mode for the user's umask; a replaced file keeps its mode.
    void commit(Naming naming = Naming::replace);

    // Removes the temporary file now; the writer is unusable afterwards.
    void discard();

    // For writers that name many files at once with a few syncs of the whole volume
    // instead of two per file. syncData() flushes this file's data alone. publish() gives
    // the file its final name, by default refusing an existing one (EEXIST), without
    // flushing the data or the folder: the caller has made the data durable and makes the
    // name durable itself. Until finish(), the file stays open and locked.
    void syncData();
    // Changes the name publish() gives the file, in the same folder.
    void retarget(QString path);
    void publish(Naming naming = Naming::keepExisting);
    void finish();

    // Writes `bytes` as the whole file at `path`.
    static void writeFile(const QString& path, QByteArrayView bytes,
                          Naming naming = Naming::replace);

    // The hidden temporary names writers use; scanners leave them out.
    static bool isTemporaryName(QStringView fileName);

    // Removes this user's temporary files in `folder` that no living writer holds: those
    // of writers that were killed or crashed, however recently. Where the file system
    // cannot tell whether a file is held, it stays. Errors are ignored. Writers call it
    // before they write into a folder, so what a killed write left goes with the next
    // write there.
    static void removeAbandonedTemporaries(const QString& folder);

private:
    [[noreturn]] void fail(const char* what, int code);
    // Throws, naming the source, when it no longer reads as digest() saw it.
    void checkSourceGivesDigest() const;

    QString path_;
    QString temporary_;
    int fd_ = -1;
    ContentDigest digest_;
    // The source copyFrom() hashed by reading it again, after the kernel copied it.
    QString sourceReadAgain_;
    bool committed_ = false;
    bool published_ = false;
};

}  // namespace sorvela
