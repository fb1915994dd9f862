/*
 * Resolves the app's per-user data and config folders, the temporary folder and the read-only
 * resource folder, from QStandardPaths and the executable's directory. Data and config fall back
 * to fallbackFolderName under the generic locations when no application name is set. The resource
 * folder can be replaced for tests through a mutex-guarded override that resourceFolder() and
 * resourcePath() consult first.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace sorvela::AppPaths {

namespace {

std::mutex overrideMutex;
// Empty means no override, so the folder beside the executable is used.
QString resourceOverride;

// QStandardPaths appends the application name; without one, use ours.
QString appLocation(QStandardPaths::StandardLocation location,
                    QStandardPaths::StandardLocation generic) {
    if (!QCoreApplication::applicationName().isEmpty()) {
        return QStandardPaths::writableLocation(location);
    }
    return QDir(QStandardPaths::writableLocation(generic)).filePath(QLatin1String(fallbackFolderName));
}

}  // namespace

QString dataFolder() {
    return appLocation(QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation);
}

QString configFolder() {
    return appLocation(QStandardPaths::AppConfigLocation, QStandardPaths::GenericConfigLocation);
}

QString temporaryFolder() { return QDir::tempPath(); }

QString resourceFolder() {
    {
        // Only the override read is locked; the default path is built outside the lock.
        std::lock_guard lock(overrideMutex);
        if (!resourceOverride.isEmpty()) {
            return resourceOverride;
        }
    }
    const QDir executableDir(QCoreApplication::applicationDirPath());
    return executableDir.filePath(QStringLiteral("resources"));
}

QString resourcePath(const QString& name) { return QDir(resourceFolder()).filePath(name); }

void setResourceFolderForTesting(const QString& path) {
    std::lock_guard lock(overrideMutex);
    resourceOverride = path;
}

}  // namespace sorvela::AppPaths
