// sorvela-reader: reads and decodes card files for the app, one request at a time, in a
// process the app can kill without losing anything but the read.
#include <QCoreApplication>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ImageProperties.h"
#include "platform/PixelMemory.h"
#include "platform/reading/ReaderProcess.h"
#include "reader/ReaderLoop.h"

int main(int argc, char** argv) {
    // Ends with the app however the app ends; an app that ended before this line is no
    // longer the parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != std::atoi(argv[1])) {
        return EXIT_FAILURE;
    }
    // Qt's image plugins are found through the application object.
    QCoreApplication application(argc, argv);
    sorvela::ImageProperties::initialize();
    sorvela::PixelMemory::makeImagesShareable();
    sorvela::ReaderLoop(sorvela::ReaderProcess::socketDescriptor).run();
    // Nothing held needs tearing down; the app has gone or let this reader go.
    ::_exit(EXIT_SUCCESS);
}
