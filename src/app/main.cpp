#include <QApplication>

#include "app/SorvelaApp.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    sorvela::SorvelaApp::configureIdentity();
    sorvela::SorvelaApp app;
    app.openMainWindow();
    return application.exec();
}
