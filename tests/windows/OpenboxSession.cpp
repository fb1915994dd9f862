/*
 * Starts an Xvfb server at a chosen screen size, runs openbox on it, then runs this same test
 * program again on that display with a gtest filter, and judges the calling test by the child's
 * exit code and output. Each process sits in a Started, and locals are destroyed in reverse order,
 * so the child stops first, then openbox, then Xvfb.
 */
#include "windows/OpenboxSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include "support/TestSupport.h"

namespace sorvela::test {

namespace {

// A process stopped when the test is over.
struct Started {
    QProcess process;
    // Asks the process to end, and kills it if it has not ended within five seconds.
    ~Started() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

}  // namespace

bool onOpenbox() {
    // The variable is put in the environment runUnderOpenbox hands to openbox and the rerun
    // program.
    return qEnvironmentVariableIsSet("SORVELA_OPENBOX_CHILD");
}

void runUnderOpenbox(const QSize& screen, const QString& filter) {
    for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            // GTEST_SKIP returns from this helper only, which marks the calling test skipped.
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
    }
    // The server picks a free display itself and writes its number to a file.
    QTemporaryDir folder;
    const QString numberFile = folder.filePath("display");
    const QString screenSpec = QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height());
    Started xvfb;
    // sh receives numberFile as $0 and screenSpec as $1. It opens the file as descriptor 3 for
    // Xvfb's -displayfd, and exec lets terminate reach Xvfb itself.
    xvfb.process.start(
        "sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 \"$1\" -nolisten tcp 3>\"$0\"", numberFile,
               screenSpec});
    QString display;
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) {
                display = QString::fromLatin1(file.readAll()).trimmed();
            }
            return !display.isEmpty();
        },
        20000))
        << "Xvfb did not start";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":" + display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("SORVELA_OPENBOX_CHILD", "1");
    // Keeps openbox and the child from reading or writing the real user's settings.
    environment.insert("HOME", folder.path());
    environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    Started openbox;
    openbox.process.setProcessEnvironment(environment);
    openbox.process.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(openbox.process.waitForStarted());

    Started child;
    child.process.setProcessEnvironment(environment);
    // Merges stdout and stderr so the failure message carries everything.
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ASSERT_TRUE(child.process.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.process.readAll());
    EXPECT_EQ(child.process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    // Echoes the child's log, so its test results show in this run too.
    std::cout << output.toStdString();
}

}  // namespace sorvela::test
