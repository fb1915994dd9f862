/*
 * Tests the copy job of CopyService: its progress reports, counts and failures, the rule that a
 * final name only ever holds a complete copy, how many files run at once, cancellation, removal of
 * temporary files left by killed jobs, and a volume that runs out of room. The fixture gives each
 * test a temporary root with "card" and "out" folders. copyPlan writes a source and returns a plan
 * aimed at "out", and run drives a job to its end while a ProgressLog records every report.
 * HeldFile sources block the job's open until the test lets go, so a test knows which files are in
 * flight. Child processes running "copy-held" stand in for other running instances.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <stop_token>

#include "models/FileURL.h"
#include "platform/AtomicFileWriter.h"
#include "services/CopyService.h"
#include "support/ChildProcess.h"
#include "support/HeldFile.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

using Action = CopyService::Plan::Action;
using Progress = CopyService::Progress;

// Collects the progress reports of a job, from whichever thread they come.
class ProgressLog {
public:
    // The callback captures this, so the log must outlive the job. The mutex is needed because
    // reports may arrive from the job's worker threads.
    CopyService::ProgressCallback callback() {
        return [this](const Progress& progress) {
            std::lock_guard lock(mutex_);
            reports_.push_back(progress);
        };
    }
    // Returns a copy taken under the lock, so a caller can look at it while the job is still
    // reporting.
    std::vector<Progress> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    std::mutex mutex_;
    std::vector<Progress> reports_;
};

// What a held source (test::HeldFile) holds: the job's open of it waits until the test lets
// go, so the test knows exactly which files are in flight.
QByteArray heldPayload() {
    // Tests use these bytes both as the held file's contents and as the plan's size, so a finished
    // copy matches its planned size.
    return QByteArray("held photo bytes");
}

// Another process's job, copying one photo (arguments: the photo, the destination folder,
// the file name, the size). It waits inside the copy while the test holds the photo.
[[maybe_unused]] const bool copyHeld = test::registerChildWork("copy-held", [](const QStringList& arguments) {
    // Builds a plan by hand with the default action from the four arguments. Exit status 0 means
    // the one file was counted copied; the parent reads it through waitForChild.
    CopyService::Plan plan;
    plan.source = arguments.value(0);
    plan.destination = arguments.value(1) + u'/' + arguments.value(2);
    plan.size = arguments.value(3).toLongLong();
    return CopyService().copy({plan}, arguments.value(1), {}, {}).result().copied == 1 ? 0 : 1;
});

class CopyJobTest : public ::testing::Test {
protected:
    QString source(const QString& name) const { return root_.filePath("card/" + name); }
    // With no name this is the "out" folder itself, which run and leftovers use as the job's
    // folder.
    QString destination(const QString& name = {}) const {
        return name.isEmpty() ? root_.filePath("out") : root_.filePath("out/" + name);
    }
    // Both folders are made before each test because every plan points into them.
    void SetUp() override {
        QDir().mkpath(destination());
        QDir().mkpath(root_.filePath("card"));
    }

    // Writes the source now, so the plan's size is its exact byte count. destinationName lets a
    // test plan a copy under another name, which the job counts as renamed.
    CopyService::Plan copyPlan(const QString& name, const QByteArray& bytes,
                               const QString& destinationName = {}) const {
        test::writeFile(source(name), bytes);
        CopyService::Plan plan;
        plan.source = source(name);
        plan.destination = destination(destinationName.isEmpty() ? name : destinationName);
        plan.size = bytes.size();
        return plan;
    }

    // Passes no ratings. The default token is never stopped. Waiting before result() means every
    // progress report has already reached the log.
    CopyService::Report run(const QList<CopyService::Plan>& plans, ProgressLog& log,
                            std::stop_token token = {}) const {
        auto future = CopyService().copy(plans, destination(), {}, log.callback(), token);
        future.waitForFinished();
        return future.result();
    }

    // Temporary files of ours (a user's own "*.partial" files are not ours).
    QStringList leftovers(const QString& folder = {}) const {
        // Filters with AtomicFileWriter::isTemporaryName, so a user's own file such as "X.partial"
        // is not counted; CopiesKeepTimes... checks this.
        QStringList ours;
        const QDir dir(folder.isEmpty() ? destination() : folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (AtomicFileWriter::isTemporaryName(name)) {
                ours.append(name);
            }
        }
        return ours;
    }

    // QTemporaryDir removes the whole tree when the fixture ends.
    QTemporaryDir root_;
};

// Four plans: a plain copy, a skipExisting whose destination already holds the same bytes, one
// whose source is removed after planning, and one copied under another name. The job must report
// once before any work and once after each plan, five reports in all.
TEST_F(CopyJobTest, ReportsProgressBeforeAnyWorkAndAfterEveryFile) {
    test::writeFile(destination("SKIP.JPG"), "same");
    CopyService::Plan skip = copyPlan("SKIP.JPG", "same");
    skip.action = Action::skipExisting;
    CopyService::Plan missing = copyPlan("GONE.JPG", "gone");
    QFile::remove(missing.source);
    const QList<CopyService::Plan> plans{copyPlan("IMG_1.JPG", "first photo"), skip, missing,
                                         copyPlan("IMG_2.JPG", "second", "IMG_2-1.JPG")};
    // total adds every planned size, the missing file's included, so completedBytes still reaches
    // total although GONE.JPG fails (checked below).
    qint64 total = 0;
    for (const auto& plan : plans) {
        total += plan.size;
    }

    ProgressLog log;
    const auto report = run(plans, log);

    const auto reports = log.reports();
    ASSERT_EQ(reports.size(), 5u);
    // The first report has no files and no bytes done, gives 4 files and total bytes, and names no
    // current file.
    EXPECT_EQ(reports.front(), (Progress{0, 4, 0, total, std::nullopt}));
    QSet<QString> finished;
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].completedFiles, qint64(i));
        EXPECT_EQ(reports[i].totalFiles, 4);
        // Strictly greater: each file adds its planned size whether it is copied, skipped or
        // failed, and every plan here has a size above zero.
        EXPECT_GT(reports[i].completedBytes, reports[i - 1].completedBytes);
        EXPECT_EQ(reports[i].totalBytes, total);
        ASSERT_TRUE(reports[i].currentFile);
        finished.insert(*reports[i].currentFile);
    }
    EXPECT_EQ(reports.back().completedBytes, total);
    EXPECT_EQ(finished, QSet<QString>({"IMG_1.JPG", "SKIP.JPG", "GONE.JPG", "IMG_2.JPG"}));

    EXPECT_EQ(report.destination, destination());
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(report.skipped, 1);
    // IMG_2-1.JPG counts as copied and also as renamed, so copied is 2 while renamed is 1.
    EXPECT_EQ(report.renamed, 1);
    // Only bytes actually written count: "first photo" (11) plus "second" (6) gives 17. The
    // skipped and failed files add nothing.
    EXPECT_EQ(report.copiedBytes, plans[0].size + plans[3].size);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].fileName, "GONE.JPG");
    EXPECT_TRUE(report.failures[0].reason.contains("GONE.JPG"));
    EXPECT_FALSE(report.wasCancelled);
    EXPECT_GT(report.duration.count(), 0);
    EXPECT_EQ(test::readFile(destination("IMG_2-1.JPG")), "second");
    EXPECT_TRUE(leftovers().isEmpty());
}

// Until the last file is on the device it may still fail: the sheet must not show all
// files done before that.
TEST_F(CopyJobTest, ProgressShowsAllFilesDoneOnlyOnceEveryCopyHasItsName) {
    const QList<CopyService::Plan> plans{copyPlan("IMG_1.JPG", "first"),
                                         copyPlan("IMG_2.JPG", "second"),
                                         copyPlan("IMG_3.JPG", "third")};
    QStringList temporariesAtTheEnd;
    int namedAtTheEnd = -1;
    // The check runs inside the report that counts the last file. Every final name must already
    // exist and no temporary may remain, so each file's rename must happen before its report.
    auto future = CopyService().copy(plans, destination(), {}, [&](const Progress& progress) {
        if (progress.completedFiles == progress.totalFiles) {
            temporariesAtTheEnd = leftovers();
            namedAtTheEnd = int(std::count_if(plans.begin(), plans.end(), [](const auto& plan) {
                return QFileInfo::exists(plan.destination);
            }));
        }
    });
    // result() waits for the job, so the values captured by the callback are complete when they
    // are read.
    EXPECT_EQ(future.result().copied, 3);
    EXPECT_TRUE(temporariesAtTheEnd.isEmpty()) << temporariesAtTheEnd.join(u' ').toStdString();
    EXPECT_EQ(namedAtTheEnd, 3);
}

TEST_F(CopyJobTest, AnEmptyJobReportsOnceAndEndsAtOnce) {
    ProgressLog log;
    const auto report = run({}, log);
    // An empty job sends exactly one report, all zeros, and ends with nothing counted.
    EXPECT_EQ(log.reports(), std::vector<Progress>({Progress{0, 0, 0, 0, std::nullopt}}));
    EXPECT_EQ(report.copied + report.skipped + report.renamed + report.copiedBytes, 0);
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_FALSE(report.wasCancelled);
}

TEST_F(CopyJobTest, CopiesKeepTimesAndPermissionsAndLeaveAUsersPartialFileAlone) {
    // A 3 MiB source whose modification time is set back and whose mode is set to 0640. A user's
    // own ".partial" file stands beside the destination name.
    CopyService::Plan plan = copyPlan("IMG_0001.CR3", QByteArray(3 << 20, 'p'));
    const QDateTime shot(QDate(2023, 7, 1), QTime(10, 11, 12), Qt::UTC);
    {
        QFile file(plan.source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(shot, QFileDevice::FileModificationTime));
    }
    ::chmod(plan.source.toUtf8().constData(), 0640);
    test::writeFile(destination("IMG_0001.CR3.partial"), "the user's own file");

    ProgressLog log;
    const auto report = run({plan}, log);
    EXPECT_EQ(report.copied, 1);
    // The job's temporaries carry names that isTemporaryName recognises, so it neither reuses nor
    // removes this file.
    EXPECT_EQ(test::readFile(destination("IMG_0001.CR3.partial")), "the user's own file");
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(test::readFile(plan.destination), test::readFile(plan.source));
    const QFileInfo copy(plan.destination);
    // Compared in UTC, so the copy must keep the source's modification time exactly.
    EXPECT_EQ(copy.lastModified().toUTC(), shot);
    EXPECT_EQ(copy.permissions() & 0x0777, QFileInfo(plan.source).permissions() & 0x0777);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(CopyJobTest, NothingStandsUnderTheFinalNameUnlessItIsComplete) {
    // Three plans that must leave no final file: LONGER is planned one byte larger than its 12
    // bytes, UNSIZED is planned at 0 for 16 bytes, and RACED gets a destination file written after
    // planning.
    CopyService::Plan longer = copyPlan("LONGER.JPG", "twelve bytes");
    longer.size += 1;
    CopyService::Plan unsized = copyPlan("UNSIZED.JPG", "scan got no size");
    unsized.size = 0;
    CopyService::Plan raced = copyPlan("RACED.JPG", "the photo");
    test::writeFile(raced.destination, "appeared after planning");

    ProgressLog log;
    const auto report = run({longer, unsized, raced}, log);

    EXPECT_EQ(report.copied, 0);
    ASSERT_EQ(report.failures.size(), 3);
    QHash<QString, QString> reasons;
    for (const auto& failure : report.failures) {
        reasons.insert(failure.fileName, failure.reason);
    }
    // A size mismatch in either direction gives the same reason text.
    EXPECT_EQ(reasons["LONGER.JPG"], "The copy's size doesn't match the original.");
    EXPECT_EQ(reasons["UNSIZED.JPG"], "The copy's size doesn't match the original.");
    EXPECT_TRUE(reasons["RACED.JPG"].contains("RACED.JPG")) << reasons["RACED.JPG"].toStdString();
    EXPECT_FALSE(QFileInfo::exists(longer.destination));
    EXPECT_FALSE(QFileInfo::exists(unsized.destination));
    // The file that appeared after planning is left exactly as it was.
    EXPECT_EQ(test::readFile(raced.destination), "appeared after planning");
    EXPECT_TRUE(leftovers().isEmpty());
    // Planned sizes add up whatever the outcome: LONGER's 13, plus UNSIZED's 0, plus RACED's 9
    // ("the photo") gives 22.
    EXPECT_EQ(log.reports().back().completedBytes, longer.size + raced.size);
}

TEST_F(CopyJobTest, TwoJobsIntoOneFolderBothSucceed) {
    // Both jobs were planned before either copied anything, so both copy the same files
    // to the same names; neither may spoil the other's temporary files.
    QList<CopyService::Plan> plans;
    for (int i = 0; i < 6; ++i) {
        // Six 1 MiB files, each filled with its own letter ('a' to 'f'), so a copy that mixed up
        // two files would show in the comparison below.
        plans.append(copyPlan(QString("IMG_%1.CR3").arg(i), QByteArray(1 << 20, char('a' + i))));
    }
    ProgressLog firstLog;
    ProgressLog secondLog;
    // Both futures start before either is waited on, so the two jobs run at the same time over the
    // same names.
    auto first = CopyService().copy(plans, destination(), {}, firstLog.callback());
    auto second = CopyService().copy(plans, destination(), {}, secondLog.callback());
    first.waitForFinished();
    second.waitForFinished();
    for (const auto& report : {first.result(), second.result()}) {
        EXPECT_TRUE(report.failures.isEmpty())
            << report.failures.value(0).fileName.toStdString() << ": "
            << report.failures.value(0).reason.toStdString();
        EXPECT_EQ(report.copied, 6);
    }
    for (const auto& plan : plans) {
        EXPECT_EQ(test::readFile(plan.destination), test::readFile(plan.source));
    }
    // Neither job leaves its own temporary files or the other's.
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(CopyJobTest, RunsAtMostThreeFilesAtOnceOrTwoWhenAnyRenders) {
    struct Case {
        bool withRender;
        int width;
    };
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        SCOPED_TRACE(c.width);
        // Each case gets its own source folder and destination names, so the two runs cannot
        // collide.
        const QString folder = root_.filePath(QString("held%1").arg(c.width));
        QDir().mkpath(folder);
        std::vector<std::unique_ptr<test::HeldFile>> held;
        QList<CopyService::Plan> plans;
        // The render plan's source does not exist. It only takes part in the job: the test checks
        // the five copies and not the render's outcome.
        if (c.withRender) {
            CopyService::Plan render;
            render.source = folder + "/missing.jpg";
            render.destination = destination(QString("render%1.jpg").arg(c.width));
            render.action = Action::render;
            plans.append(render);
        }
        for (int i = 0; i < 5; ++i) {
            held.push_back(std::make_unique<test::HeldFile>(
                folder + QString("/IMG_%1.JPG").arg(i), heldPayload()));
            ASSERT_TRUE(held.back()->isHeld()) << held.back()->error().toStdString();
            CopyService::Plan plan;
            plan.source = held.back()->path();
            plan.destination = destination(QString("w%1_IMG_%2.JPG").arg(c.width).arg(i));
            plan.size = heldPayload().size();
            plans.append(plan);
        }
        ProgressLog log;
        auto future = CopyService().copy(plans, destination(), {}, log.callback());
        // With width slots, exactly the first width held files must be opened and waiting.
        for (int i = 0; i < c.width; ++i) {
            EXPECT_TRUE(held[i]->awaitOpener());
        }
        // Every slot is taken by a file that cannot end yet: the next file cannot start.
        EXPECT_FALSE(held[c.width]->hasOpener());
        // Each file is then awaited and released in order. As each slot frees, the next file
        // starts, and all five end up copied.
        for (auto& file : held) {
            EXPECT_TRUE(file->awaitOpener());
            file->letGo();
        }
        future.waitForFinished();
        EXPECT_EQ(future.result().copied, 5);
    }
}

TEST_F(CopyJobTest, CancellingFinishesTheFilesInFlightAndStartsNoMore) {
    std::vector<std::unique_ptr<test::HeldFile>> held;
    QList<CopyService::Plan> plans;
    // Ten held files. With three slots, only the first three are opened before the stop.
    for (int i = 0; i < 10; ++i) {
        held.push_back(
            std::make_unique<test::HeldFile>(source(QString("IMG_%1.JPG").arg(i)), heldPayload()));
        ASSERT_TRUE(held.back()->isHeld()) << held.back()->error().toStdString();
        CopyService::Plan plan;
        plan.source = held.back()->path();
        plan.destination = destination(QString("IMG_%1.JPG").arg(i));
        plan.size = heldPayload().size();
        plans.append(plan);
    }
    std::stop_source stop;
    ProgressLog log;
    auto future = CopyService().copy(plans, destination(), {}, log.callback(), stop.get_token());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(held[i]->awaitOpener());
    }
    // The stop comes while three copies are blocked in their open. Releasing them afterwards shows
    // that files already in flight still finish.
    stop.request_stop();
    for (int i = 0; i < 3; ++i) {
        held[i]->letGo();
    }
    future.waitForFinished();
    const auto report = future.result();

    EXPECT_EQ(report.copied, 3);
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_TRUE(report.wasCancelled);
    const auto reports = log.reports();
    // The last report shows 3 of 10: files never started are not counted as completed.
    EXPECT_EQ(reports.back().completedFiles, 3);
    EXPECT_EQ(reports.back().totalFiles, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(QFileInfo::exists(plans[i].destination), i < 3) << i;
        // Once the job has ended, none of the ten sources is still open by the job.
        EXPECT_EQ(held[i]->hasOpener(), false) << i;
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(CopyJobTest, AJobCancelledBeforeItStartsCopiesNothing) {
    std::stop_source stop;
    // The stop is requested before the job starts. Only the first report is sent, and nothing is
    // written.
    stop.request_stop();
    ProgressLog log;
    auto future = CopyService().copy({copyPlan("IMG_1.JPG", "x")}, destination(), {},
                                     log.callback(), stop.get_token());
    const auto report = future.result();
    EXPECT_TRUE(report.wasCancelled);
    EXPECT_EQ(report.copied, 0);
    EXPECT_EQ(log.reports().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(destination("IMG_1.JPG")));
}

// A job killed in the middle of a file (a crash, a power cut) leaves its temporary file.
// The next job removes such files, however fresh, from every folder it writes into (date
// folders here): those of a job killed just before it, and those of one that dies only
// while it runs (a killed process lets go of its files as it ends). Never one that
// another running instance is still writing.
TEST_F(CopyJobTest, AJobLeavesNoTemporaryFileOfKilledJobsInTheFoldersItWrote) {
    const QDateTime day(QDate(2024, 5, 1), QTime(12, 0));
    test::writeFile(source("IMG_1.JPG"), "one");
    test::writeFile(source("IMG_2.JPG"), "two");
    const QList<PhotoItem> items{{source("IMG_1.JPG"), 3, day},
                                 {source("IMG_2.JPG"), 3, day.addDays(1)}};
    // With the date-folder flag set, the two photos, a day apart, land in different folders. The
    // assertion below relies on this.
    const auto plans =
        CopyService().planNow(items, destination(), std::nullopt, true, std::nullopt);
    ASSERT_EQ(plans.size(), 2);
    const QStringList folders{FileURL::folder(plans[0].destination),
                              FileURL::folder(plans[1].destination)};
    ASSERT_NE(folders[0], folders[1]);

    struct ChildJob {
        std::unique_ptr<test::HeldFile> photo;
        pid_t pid = -1;
        QString temporary;
    };
    // Starts a child that copies a held photo into folder and waits until the child opens it. The
    // name that is new in leftovers since before is that child's temporary.
    auto startJob = [&](const QString& name, const QString& folder) {
        ChildJob job;
        job.photo = std::make_unique<test::HeldFile>(source(name), heldPayload());
        EXPECT_TRUE(job.photo->isHeld()) << job.photo->error().toStdString();
        const QStringList before = leftovers(folder);
        job.pid = test::startChild(
            "copy-held", {job.photo->path(), folder, name, QString::number(heldPayload().size())});
        EXPECT_GT(job.pid, 0);
        // Opened once the child reads: its temporary file is made by then.
        EXPECT_TRUE(job.photo->awaitOpener());
        for (const QString& file : leftovers(folder)) {
            if (!before.contains(file)) {
                job.temporary = file;
            }
        }
        // An empty name means the child's temporary file could not be told apart from the others.
        EXPECT_FALSE(job.temporary.isEmpty());
        return job;
    };
    // Each job sweeps the folder as it starts: the killed one's file is made last.
    ChildJob running = startJob("RUNNING.CR3", folders[0]);
    ChildJob killedMeanwhile = startJob("MEANWHILE.CR3", folders[1]);
    ChildJob killedBefore = startJob("BEFORE.CR3", folders[0]);
    // BEFORE's child dies while its temporary exists. Its photo is released afterwards because the
    // killed process no longer reads it.
    test::killChild(killedBefore.pid);
    killedBefore.photo->letGo();

    std::once_flag killing;
    const auto report =
        CopyService()
            .copy(plans, destination(), {},
                  [&](const Progress& progress) {
                      if (progress.completedFiles > 0) {
                          // Kills MEANWHILE's child once, as soon as this job has finished its
                          // first file. Its temporary in folders[1] is orphaned while the job
                          // runs, and the job must still remove it.
                          std::call_once(killing, [&] { test::killChild(killedMeanwhile.pid); });
                      }
                  })
            .result();
    // Released only after the job; the killed child no longer reads the photo.
    killedMeanwhile.photo->letGo();
    EXPECT_EQ(report.copied, 2);
    // folders[0] must keep only the temporary of the child that is still running.
    EXPECT_EQ(leftovers(folders[0]).join(' ').toStdString(), running.temporary.toStdString())
        << "the killed job's file is gone, the running job's stays";
    EXPECT_EQ(leftovers(folders[1]).join(' ').toStdString(), "")
        << "the file of the job killed meanwhile is gone";

    // The other instance finishes its file undisturbed.
    const QByteArray payload = heldPayload();
    // Releasing the photo lets the running child finish. Exit status 0 means it counted its copy.
    running.photo->letGo();
    EXPECT_EQ(test::waitForChild(running.pid), 0);
    EXPECT_EQ(test::readFile(folders[0] + "/RUNNING.CR3"), payload);
    EXPECT_EQ(leftovers(folders[0]).join(' ').toStdString(), "");
}

// A real volume that runs out of room in the middle of a file.
TEST_F(CopyJobTest, AFullVolumeFailsCleanly) {
    // Mounting a tmpfs needs root, so the test is skipped otherwise.
    if (!test::isRoot()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const QString volume = root_.filePath("volume");
    QDir().mkpath(volume);
    // A 1 MiB tmpfs: the 100,000-byte file fits, while the 3 MiB file runs out of room part way.
    ASSERT_EQ(::mount("tmpfs", volume.toUtf8().constData(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    struct Unmount {
        QString path;
        // MNT_DETACH unmounts even if files are still open. The destructor runs when the scope
        // ends, after a failed assertion too.
        ~Unmount() { ::umount2(path.toUtf8().constData(), MNT_DETACH); }
    } unmount{volume};

    CopyService::Plan small = copyPlan("SMALL.JPG", QByteArray(100'000, 's'));
    small.destination = volume + "/SMALL.JPG";
    CopyService::Plan big = copyPlan("BIG.CR3", QByteArray(3 << 20, 'b'));
    big.destination = volume + "/BIG.CR3";

    // One job after the other, so the small file is not starved by the large one.
    ProgressLog log;
    // Separate jobs, so the small file is finished before the large one takes the room.
    EXPECT_EQ(CopyService().copy({small}, volume, {}, log.callback()).result().copied, 1);
    const auto report = CopyService().copy({big}, volume, {}, log.callback()).result();
    EXPECT_EQ(report.copied, 0);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].fileName, "BIG.CR3");
    EXPECT_TRUE(report.failures[0].reason.contains("No space left on device"))
        << report.failures[0].reason.toStdString();
    // The failed large copy leaves neither its final name nor a temporary file on the volume.
    EXPECT_EQ(QDir(volume).entryList(QDir::Files | QDir::Hidden), QStringList({"SMALL.JPG"}));
    EXPECT_EQ(test::readFile(small.destination), test::readFile(small.source));
}

}  // namespace
}  // namespace sorvela
