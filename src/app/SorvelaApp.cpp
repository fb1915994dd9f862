#include "app/SorvelaApp.h"

#include <QApplication>
#include <QFileDialog>

#include "BuildInfo.h"
#include "services/Analytics.h"
#include "services/ShareService.h"
#include "viewmodels/EditStore.h"
#include "viewmodels/LibraryViewModel.h"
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

LibraryDesktop SorvelaApp::libraryDesktop() {
    LibraryDesktop desktop;
    desktop.chooseFolder = [this](const QString& start) -> std::optional<QString> {
        QFileDialog panel(mainWindow_, QString(), start);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setLabelText(QFileDialog::Accept, QCoreApplication::translate("Library", "Open"));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return panel.selectedFiles().constFirst();
    };
    desktop.beep = [] { QApplication::beep(); };
    desktop.sendAnalytics = [](const QString& event, const QVariantMap& properties) {
        Analytics::send(event, properties);
    };
    return desktop;
}

SorvelaApp::SorvelaApp()
    : libraryViewModel_(std::make_unique<LibraryViewModel>(libraryDesktop())),
      presetStore_(std::make_unique<PresetStore>()),
      editStore_(std::make_unique<EditStore>()) {
    presetStore_->setImportPanel([this] { return runPresetImportPanel(mainWindow_); });
    Analytics::shared().launch();
    // Share folders of earlier launches are only needed while the share picker is open.
    ShareService::purgeOldExports();
}

SorvelaApp::~SorvelaApp() {
    delete mainWindow_;
}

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
