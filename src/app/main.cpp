#include <QApplication>

#include "app/MediaBackend.h"
#include "app/SorvelaApp.h"
#include "platform/OpenFileLimit.h"
#include "platform/reading/CardReads.h"

int main(int argc, char* argv[]) {
    sorvela::OpenFileLimit::raiseToHardLimit();
    sorvela::chooseMediaBackend();
    // Started on the readers' own thread while the window is built, so that the first
    // screen's reads find them ready.
    sorvela::CardReads::startReaders();
    QApplication application(argc, argv);
    sorvela::SorvelaApp::configureIdentity();
    sorvela::SorvelaApp app;
    app.openMainWindow();
    return application.exec();
}
