#!/usr/bin/python3
"""A drive that keeps less than it acknowledges, as a fake-capacity card does.

A FUSE pass-through onto a backing folder. It stores the first CAPACITY bytes of file
data written through it; every byte written past that is stored as a zero, while the write
and every sync still report success. Reading a file through a fresh descriptor shows what
was kept.

    fake_capacity_drive.py BACKING MOUNT_POINT CAPACITY [READS]

READS says how reads behave:
  fresh     (the default) a fresh descriptor reads what the drive kept;
  cached    the kernel keeps a file's pages across opens, as it does for a file system on
            a block device: only a read past the page cache (O_DIRECT, or after the pages
            are dropped) reaches the drive;
  changing  every read reaches the drive, and each pass over a file after the first (a
            read at its start begins one) gives other bytes, as a failing card or reader
            can.

Runs in the foreground until unmounted.
"""

import errno
import os
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations


class FakeCapacity(Operations):
    def __init__(self, root, capacity):
        self.root = root
        self.left = capacity
        self.guard = threading.Lock()

    def _path(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def __call__(self, op, *args):
        try:
            return super().__call__(op, *args)
        except OSError as error:
            raise FuseOSError(error.errno or errno.EIO)

    def getattr(self, path, fh=None):
        facts = os.lstat(self._path(path))
        return {key: getattr(facts, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
            "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def statfs(self, path):
        facts = os.statvfs(self._path(path))
        return {key: getattr(facts, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
            "f_files", "f_flag", "f_frsize", "f_namemax")}

    def mkdir(self, path, mode):
        os.mkdir(self._path(path), mode)

    def rmdir(self, path):
        os.rmdir(self._path(path))

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def link(self, target, source):
        os.link(self._path(source), self._path(target))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def open(self, path, flags):
        return os.open(self._path(path), flags & ~(os.O_DIRECT | os.O_APPEND))

    def create(self, path, mode, fi=None):
        return os.open(self._path(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        with self.guard:
            kept = min(len(data), self.left)
            self.left -= kept
        os.pwrite(fh, data[:kept] + bytes(len(data) - kept), offset)
        return len(data)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0


class ChangingReads(FakeCapacity):
    def __init__(self, root, capacity):
        super().__init__(root, capacity)
        self.passes = {}

    def read(self, path, size, offset, fh):
        data = os.pread(fh, size, offset)
        with self.guard:
            if offset == 0:
                self.passes[path] = self.passes.get(path, 0) + 1
            changed = (self.passes.get(path, 1) - 1) % 255
        if changed == 0:
            return data
        return data.translate(bytes(byte ^ changed for byte in range(256)))


if __name__ == "__main__":
    backing, mount_point, capacity = sys.argv[1], sys.argv[2], int(sys.argv[3])
    reads = sys.argv[4] if len(sys.argv) > 4 else "fresh"
    options = {"fresh": {}, "cached": {"kernel_cache": True}, "changing": {"direct_io": True}}
    drive = (ChangingReads if reads == "changing" else FakeCapacity)(backing, capacity)
    FUSE(drive, mount_point, foreground=True, nothreads=False, big_writes=True,
         max_write=1 << 20, **options[reads])
