#include "views/common/ShowInFileManager.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/DesktopSharing.h"
#include "platform/FileBrowser.h"
#include "platform/ProcessLauncher.h"
#include "platform/Texts.h"
#include "views/common/AlertDialog.h"

namespace sorvela {

namespace {

// The window `origin` belongs to. A menu is a window of its own that is gone by the time
// the desktop answers, so the window it was opened over is taken.
QWidget* hostWindow(QWidget* origin) {
    QWidget* widget = origin;
    while (widget != nullptr && widget->window()->windowType() == Qt::Popup) {
        widget = widget->window()->parentWidget();
    }
    return widget != nullptr ? widget->window() : QApplication::activeWindow();
}

void showNoFileManagerAlert(const QString& folder, QWidget* window) {
    auto* alert = new AlertDialog(
        Texts::localized("Couldn't Open a File Manager"),
        Texts::format(Texts::localized("No file manager could be opened to show “%@”."), {folder}),
        window);
    alert->setObjectName(QStringLiteral("fileManagerAlert"));
    alert->setWindowModality(Qt::WindowModal);
    QObject::connect(alert, &QDialog::finished, alert, &QObject::deleteLater);
    alert->open();
}

}  // namespace

void showInFileManager(const QStringList& paths, QWidget* origin) {
    if (paths.isEmpty()) {
        return;
    }
    QPointer<QWidget> window = hostWindow(origin);
    const QString folder = FileBrowser::folder(paths.first());
    DesktopSharing(ProcessLauncher::shared()).showInFileManager(paths, [window, folder](bool shown) {
        if (!shown) {
            // The window may have closed while the desktop was asked.
            const bool stillShown = window != nullptr && window->isVisible();
            showNoFileManagerAlert(folder,
                                   stillShown ? window.data() : QApplication::activeWindow());
        }
    });
}

}  // namespace sorvela
