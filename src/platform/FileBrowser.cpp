#include "platform/FileBrowser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/ProcessLauncher.h"

namespace sorvela::FileBrowser {

QString folder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void open(const QString& path, ProcessLauncher& launcher, std::function<void(bool opened)> finished) {
    const QString shown = folder(path);
    // Qt starts xdg-open and takes its starting for success, whether or not it found a
    // handler for folders; its exit status tells. Without it, Qt tries the desktop's own
    // tools and portals, and says false when it finds none.
    if (const QString xdgOpen = launcher.findExecutable(QStringLiteral("xdg-open"));
        !xdgOpen.isEmpty()) {
        launcher.run(xdgOpen, {shown}, std::move(finished));
        return;
    }
    finished(QDesktopServices::openUrl(QUrl::fromLocalFile(shown)));
}

void reveal(const QString& path) {
    open(path, ProcessLauncher::shared(), [](bool) {});
}

}  // namespace sorvela::FileBrowser
