#include "platform/FileBrowser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace sorvela::FileBrowser {

void reveal(const QString& path) {
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace sorvela::FileBrowser
