#pragma once

#include <QString>

namespace sorvela {

// Holds a folder for a moment against everyone else who takes the same lock, in this
// process or another: copy jobs take it while they decide and give the names of one shot,
// so that two jobs never give one base name to two different photos. The lock dies with
// its holder, so a killed job never leaves the folder locked. Where the file system
// cannot lock a folder (some network volumes), naming goes on without it.
class FolderLock {
public:
    // Waits until the folder is free. Throws FileSystemError when the folder cannot be
    // opened (too many files open, among others): naming unlocked would open the race the
    // lock is for.
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace sorvela
