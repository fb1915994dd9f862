#include <QApplication>

#include "app/MediaBackend.h"
#include "app/SorvelaApp.h"
#include "platform/OpenFileLimit.h"

int main(int argc, char* argv[]) {
    sorvela::OpenFileLimit::raiseToHardLimit();
    sorvela::chooseMediaBackend();
    QApplication application(argc, argv);
    sorvela::SorvelaApp::configureIdentity();
    sorvela::SorvelaApp app;
    app.openMainWindow();
    return application.exec();
}
