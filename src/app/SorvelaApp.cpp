#include "app/SorvelaApp.h"

#include <QApplication>

#include "BuildInfo.h"

namespace sorvela {

void SorvelaApp::configureIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("sorvela"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QStringLiteral("sorvela.app"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(buildinfo::version));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Sorvela"));
}

SorvelaApp::SorvelaApp() = default;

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
