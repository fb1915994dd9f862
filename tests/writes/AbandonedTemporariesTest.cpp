// Every writer of the app names its files through a locked temporary file. A writer killed
// mid-write (a crash, a power cut) leaves that file behind; the next write into the folder,
// and the app's next launch for its data folder, remove it at once, but never one a living
// writer still needs, however long it has been held up.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "models/LightAdjustments.h"
#include "platform/AtomicFileWriter.h"
#include "platform/UserDefaults.h"
#include "services/EditsFile.h"
#include "services/XMPService.h"
#include "support/ChildProcess.h"
#include "support/SyscallTracer.h"
#include "support/TestSupport.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

// A writer that has begun a file (argument: its final path) and waits, holding it, until
// it is killed.
[[maybe_unused]] const bool holdTemporary =
    test::registerChildWork("hold-temporary", [](const QStringList& arguments) {
        AtomicFileWriter writer(arguments.value(0));
        writer.write("half a file");
        QThread::sleep(600);
        return 0;
    });

// A rating write (arguments: the sidecar, the rating).
[[maybe_unused]] const bool rate =
    test::registerChildWork("rate", [](const QStringList& arguments) {
        const auto failure = XMPService::shared().setRating(
            *Rating::fromRawValue(arguments.value(1).toInt()), arguments.value(0));
        if (failure) {
            qWarning().noquote() << failure->localizedDescription();
        }
        return failure ? 1 : 0;
    });

QStringList temporaries(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (AtomicFileWriter::isTemporaryName(name)) {
            found.append(name);
        }
    }
    return found;
}

// Starts a writer in another process for each path at once, and waits until each one's
// temporary file stands in its folder (one folder per path); returns the children and
// those files' names.
std::vector<std::pair<pid_t, QString>> startWriters(const QStringList& paths) {
    std::vector<std::pair<pid_t, QString>> writers;
    std::vector<QStringList> before;
    for (const QString& path : paths) {
        before.push_back(temporaries(QFileInfo(path).absolutePath()));
        writers.emplace_back(test::startChild("hold-temporary", {path}), QString());
        EXPECT_GT(writers.back().first, 0);
    }
    EXPECT_TRUE(test::waitUntil([&] {
        bool all = true;
        for (size_t i = 0; i < writers.size(); ++i) {
            for (const QString& name : temporaries(QFileInfo(paths[i]).absolutePath())) {
                if (!before[i].contains(name)) {
                    writers[i].second = name;
                }
            }
            all = all && !writers[i].second.isEmpty();
        }
        return all;
    }));
    return writers;
}

TEST(AbandonedTemporaries, GoWithTheNextWriteIntoTheirFolderOrTheNextLaunch) {
    QTemporaryDir root;
    UserDefaults defaults(root.filePath("settings.json"));
    struct Case {
        const char* writer;
        QString file;  // what the killed writer was writing
        std::function<void()> next;
    };
    const QString card = root.filePath("card");
    const QString data = root.filePath("data");
    const QString presets = root.filePath("data/Presets");
    const QString launch = root.filePath("launch");
    const QList<Case> cases{
        {"a rating", card + "/IMG_1.xmp",
         [&] {
             EXPECT_FALSE(
                 XMPService::shared().setRating(*Rating::fromRawValue(2), card + "/IMG_2.xmp"));
         }},
        {"the edits", data + "/Edits.json",
         [&] {
             LightAdjustments brighter;
             brighter.set(LightAdjustments::Slider::exposure, 1.0);
             EXPECT_TRUE(
                 EditsFile(data + "/Edits.json").write({{card + "/IMG_1.xmp", brighter}}, 1));
         }},
        {"the edits read at launch", launch + "/Edits.json",
         [&] { EditsFile(launch + "/Edits.json").load(); }},
        {"a preset import, presets read at launch", presets + "/Look.xmp",
         [&] {
             PresetStore(PresetStore::Locations{presets, root.filePath("none.json"), &defaults});
         }},
    };
    QStringList files;
    for (const Case& c : cases) {
        QDir().mkpath(QFileInfo(c.file).absolutePath());
        files.append(c.file);
    }
    const auto killed = startWriters(files);
    for (const auto& [child, file] : killed) {
        test::killChild(child);
    }
    const auto living = startWriters(files);

    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.writer);
        const QString folder = QFileInfo(c.file).absolutePath();
        c.next();
        const QStringList after = temporaries(folder);
        EXPECT_FALSE(after.contains(killed[i].second)) << "the killed writer's file is gone";
        EXPECT_TRUE(after.contains(living[i].second)) << "a living writer's file stays";
        test::killChild(living[i].first);
    }
}

// Two rating writes into one folder, one held up for seconds (as a paused or pre-empted
// process is) at a step where its temporary file stands in the folder: just made and not
// yet locked, or complete and about to be named. The other write's sweep meanwhile must
// not cost it the file: both ratings are saved.
TEST(AbandonedTemporaries, AWriterHeldUpAtAnyStepKeepsItsFile) {
    struct Step {
        const char* where;
        const char* syscalls;
    };
    const QList<Step> steps{
        {"between making its file and locking it", "flock"},
        {"before naming its file", "rename,renameat,renameat2"},
    };
    using namespace std::chrono_literals;
    // Longer than the other writer takes to come by.
    constexpr std::chrono::microseconds held = 4s;
    QTemporaryDir root;
    std::vector<pid_t> writers;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const auto tracer =
            test::SyscallTracer::actingAt(steps[i].syscalls, 1, QString("delay_enter=%1").arg(held.count()));
        if (!tracer) {
            GTEST_SKIP() << "strace is needed to hold a writer at a chosen step";
        }
        QDir().mkpath(root.filePath(QString::number(i)));
        writers.push_back(test::startChildUnder(
            *tracer, "rate", {root.filePath(QString::number(i) + "/RX_0001.xmp"), "4"}));
        ASSERT_GT(writers.back(), 0);
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(test::waitUntil(
            [&] { return !temporaries(root.filePath(QString::number(i))).isEmpty(); }, 30'000));
    }
    // The other write comes a few seconds into the hold: no clock then tells the held
    // file from one a killed writer left.
    std::this_thread::sleep_for(held / 2 + 500ms);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        EXPECT_FALSE(XMPService::shared().setRating(
            *Rating::fromRawValue(2), root.filePath(QString::number(i) + "/RX_0002.xmp")));
    }
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].where);
        const QString folder = root.filePath(QString::number(i));
        EXPECT_EQ(test::waitForChild(writers[i]), 0);
        const auto ratings =
            XMPService::readRatings({folder + "/RX_0001.xmp", folder + "/RX_0002.xmp"});
        EXPECT_EQ(ratings.value(folder + "/RX_0001.xmp").rawValue(), 4);
        EXPECT_EQ(ratings.value(folder + "/RX_0002.xmp").rawValue(), 2);
        EXPECT_TRUE(temporaries(folder).isEmpty());
    }
}

}  // namespace
}  // namespace sorvela
