#include "app/SorvelaApp.h"

#include <QApplication>

#include "BuildInfo.h"
#include "services/Analytics.h"
#include "services/ShareService.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/PresetStore.h"
#include "views/loupe/PresetImportPanel.h"

namespace sorvela {

void SorvelaApp::configureIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("sorvela"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("sorvela.app"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(buildinfo::version));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sorvela"));
}

SorvelaApp::SorvelaApp()
    : editStore_(std::make_unique<EditStore>()), presetStore_(std::make_unique<PresetStore>()) {
    presetStore_->setImportPanel([this] { return runPresetImportPanel(mainWindow_); });
    Analytics::shared().launch();
    // Share folders of earlier launches are only needed while the share picker is open.
    ShareService::purgeOldExports();
}

SorvelaApp::~SorvelaApp() { delete mainWindow_; }

QMainWindow* SorvelaApp::openMainWindow() {
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Sorvela"));
    window->resize(initialWindowWidth, initialWindowHeight);
    window->show();
    mainWindow_ = window;
    return window;
}

}  // namespace sorvela
