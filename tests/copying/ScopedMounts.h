#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/TestSupport.h"

namespace sorvela::test {

// A mount made for one test at `point`, taken away when the test ends, passed or failed.
// When it cannot be made, skipReason() says why.
class ScopedMount {
public:
    ~ScopedMount() {
        if (skipReason_.empty() && ::umount2(point_.constData(), 0) != 0) {
            ::umount2(point_.constData(), MNT_DETACH);
        }
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    const std::string& skipReason() const { return skipReason_; }

protected:
    explicit ScopedMount(const QString& point) : point_(QFile::encodeName(point)) {
        QDir().mkpath(point);
        if (!isRoot()) {
            skipReason_ = "mounts need root";
        }
    }
    void mountWith(const QString& source, const char* type, unsigned long flags,
                   const QByteArray& options) {
        if (skipReason_.empty() &&
            ::mount(QFile::encodeName(source).constData(), point_.constData(), type, flags,
                    options.isEmpty() ? nullptr : options.constData()) != 0) {
            skipReason_ = "this machine does not allow " + std::string(type ? type : "bind") +
                          " mounts: " + std::strerror(errno);
        }
    }

    QByteArray point_;
    std::string skipReason_;
};

// `source` mounted a second time.
class BindMount : public ScopedMount {
public:
    BindMount(const QString& source, const QString& point) : ScopedMount(point) {
        mountWith(source, nullptr, MS_BIND, {});
    }
};

// An overlay showing `lower` (the first on top) beneath `upper`, where writes go, with
// `work` beside it; both made when missing. Names are escaped as the overlay asks, so any
// folder name may be used.
class OverlayMount : public ScopedMount {
public:
    OverlayMount(const QStringList& lower, const QString& upper, const QString& work,
                 const QString& point)
        : ScopedMount(point) {
        QDir().mkpath(upper);
        QDir().mkpath(work);
        QStringList escaped;
        for (const QString& folder : lower) {
            escaped.append(escape(folder));
        }
        mountWith("overlay", "overlay", 0,
                  QFile::encodeName("lowerdir=" + escaped.join(u':') + ",upperdir=" +
                                    escape(upper) + ",workdir=" + escape(work)));
    }

private:
    static QString escape(QString folder) {
        return folder.replace(u'\\', "\\\\").replace(u':', "\\:").replace(u',', "\\,");
    }
};

// A disk image file of 1 MiB at `image`, made an ext2 file system and mounted through a loop
// device, which goes with the mount. Access times are not recorded, so that only a write
// into it changes the image file.
class DiskImageMount : public ScopedMount {
public:
    DiskImageMount(const QString& image, const QString& point) : ScopedMount(point) {
        if (!skipReason_.empty()) {
            return;
        }
        if (!makeEmptyFile(image, 1024 * 1024)) {
            skipReason_ = "cannot make a disk image file";
        } else if (QProcess::execute("mkfs.ext2", {"-q", "-F", image}) != 0) {
            skipReason_ = "mkfs.ext2 is missing or failed";
        } else if (QProcess::execute("mount", {"-o", "loop,noatime", image,
                                               QFile::decodeName(point_)}) != 0) {
            skipReason_ = "this machine does not allow loop mounts";
        }
    }

private:
    static bool makeEmptyFile(const QString& path, qint64 size) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    }
};

}  // namespace sorvela::test
