#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace sorvela::test {

// A RAM disk mounted for one test under a media folder (/media/sorvela-test-XXXXXX/<name>),
// where the app takes it for a card. Unmounted, lazily when still in use, and removed at
// the end. Mounting needs root: check `isMounted()` and skip with `skipReason()`.
class TemporaryMount {
public:
    explicit TemporaryMount(const QString& name = QStringLiteral("CARD"),
                            const QString& options = QStringLiteral("size=16m"));
    ~TemporaryMount();
    TemporaryMount(const TemporaryMount&) = delete;
    TemporaryMount& operator=(const TemporaryMount&) = delete;

    bool isMounted() const;
    QString skipReason() const { return skipReason_; }
    // The mount point.
    QString path() const { return path_; }
    QString filePath(const QString& relative) const { return path_ + u'/' + relative; }

    // Mounts a fresh RAM disk at `relative` inside this one (a second volume nested in it).
    bool mountInside(const QString& relative, const QString& options = QStringLiteral("size=4m"));
    // Makes the file system at `path` read-only.
    static bool remountReadOnly(const QString& path);
    // Mounts a fresh RAM disk again after `unmount`.
    bool mount();
    // Takes the file system away; `lazily` detaches it even while files are open on it.
    bool unmount(bool lazily = false);

private:
    std::unique_ptr<QTemporaryDir> parent_;
    QString path_;
    QString options_;
    QString skipReason_;
};

// Skips the calling test when `mount` could not be made.
#define SORVELA_REQUIRE_MOUNT(mount)                            \
    do {                                                        \
        if (!(mount).isMounted()) {                             \
            GTEST_SKIP() << (mount).skipReason().toStdString(); \
        }                                                       \
    } while (0)

}  // namespace sorvela::test
