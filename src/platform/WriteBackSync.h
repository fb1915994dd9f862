#pragma once

// Syncs that tell which files a failed write concerns.
//
// Linux reports a write that failed on its way to the device (at write-back) once to every
// open file description that was open when it failed, and to no other (errseq): a
// descriptor opened afterwards hears nothing, and of several syncs through one descriptor
// only the first hears it. So a sync proves a file durable only through a descriptor that
// was open while the file was written, and only if no earlier sync through it took the
// report away. Both classes here hold their descriptor from before the writes they answer
// for.

#include <QString>

#include <atomic>
#include <optional>

namespace sorvela {

// The volume a job writes to, held open from before the job's first write. One sync of the
// whole volume through it brings every file's data (and, on local disks, every name) to
// the device and reports each failure since it was opened, once. Every such report is
// counted: a file that noted the count before its first write and finds it grown since may
// be one a report concerned, and must be asked on its own descriptor; a file that finds it
// unchanged after a sync is on the device.
class VolumeSync {
public:
    explicit VolumeSync(const QString& folder);
    ~VolumeSync();
    VolumeSync(const VolumeSync&) = delete;
    VolumeSync& operator=(const VolumeSync&) = delete;

    // An identity of the volume holding `folder`, shared by all its folders; none when the
    // folder cannot be read.
    static std::optional<quint64> identityOf(const QString& folder);

    // Whether one sync of the volume brings every file's data and every name to the device:
    // true for local disk file systems; network and FUSE volumes need each file and folder
    // flushed on its own.
    bool reachesDevice() const { return reachesDevice_; }

    // The failures reported so far. Note it before a file's first write.
    quint64 failuresReported() const { return failures_.load(); }
    // Whether a failure was reported since `noted` was.
    bool reportedSince(quint64 noted) const { return failuresReported() != noted; }

    // Writes everything on the volume to its device and waits; 0, or the errno value of a
    // failure, which is counted. One thread at a time.
    int sync();

private:
    int fd_ = -1;
    int openError_ = 0;
    bool reachesDevice_ = false;
    std::atomic<quint64> failures_{0};
};

// A folder held open from before names are made in it, to sync those names on their own.
class FolderSync {
public:
    explicit FolderSync(const QString& folder);
    ~FolderSync();
    FolderSync(const FolderSync&) = delete;
    FolderSync& operator=(const FolderSync&) = delete;

    // Brings the folder's entries to the device; 0, or the errno value of a failure. A
    // file system that cannot sync a folder at all counts as success.
    int sync();

private:
    int fd_ = -1;
    int openError_ = 0;
};

}  // namespace sorvela
