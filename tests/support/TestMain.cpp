#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MediaBackend.h"
#include "app/SorvelaApp.h"
#include "platform/TaskExecutor.h"
#include "support/ChildProcess.h"

// Every test program runs with a real (offscreen) Qt application and with the standard
// paths redirected to a test location, so no test touches the user's settings or caches.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    // The desktop's thumbnail cache too: each test program gets an empty one of its own.
    const QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    sorvela::chooseMediaBackend();  // as the app does: any player made in a test plays
    QApplication application(argc, argv);
    sorvela::SorvelaApp::configureIdentity();
    if (const int code = sorvela::test::runChildWorkIfAsked(argc, argv); code >= 0) {
        return code;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Loads a test started may still be running on the pool; let them end (boundedly: a
    // test may hold one on purpose) while the application they report to still exists,
    // rather than race the program's exit.
    sorvela::TaskExecutor::shared().pool().waitForDone(5000 * SORVELA_TEST_SLOWDOWN);
    return result;
}
