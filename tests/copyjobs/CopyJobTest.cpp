/*
 * Drives the library's copy and export jobs end to end against files written into the fixture's
 * folders, checking the copy state, the final report, progress snapshots and the files left on
 * disk. Each test writes a source folder, opens it in a jobs model from the fixture, marks photos
 * with setCheckedIDs and then calls startCopy. The helpers follow that order: openPhotos writes
 * and opens, markAll checks every listed item, and waitForEnd polls until the copy state stops
 * reporting running. The fixture's jobs_ and record_ objects capture beeps, destination panels and
 * shared files, and jobs_ also supplies a destinationAnswer when a test sets one.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "support/LibraryJobs.h"
#include "support/TemporaryMount.h"

namespace sorvela {
namespace {

using test::stars;

using CopyState = LibraryViewModel::CopyState;

// Adds only helpers to the jobs fixture; the model comes back by reference from makeJobsModel, so
// tests never hold it by value.
class CopyJobTest : public test::LibraryJobsFixture {
protected:
    // A source folder with `count` files of `size` bytes: every third a RAW file.
    LibraryViewModel& openPhotos(int count, qint64 size = 2048) {
        // Files go under card/DCIM so that a test can later announce the card folder as a removed
        // mount, or pick a destination inside it.
        const QString source = folder("card/DCIM");
        for (int i = 0; i < count; ++i) {
            // Indices 0, 3, 6 and so on get CR3, so with count 50 there are 17 RAW files and 33
            // JPEGs.
            const char* ext = i % 3 == 0 ? "CR3" : "JPG";
            // Names are zero-padded to four digits, so i = 3 gives IMG_0003.CR3, the file the
            // rating test uses; each file repeats one letter chosen by i % 26, so files differ but
            // every one is exactly size bytes.
            test::writeFile(
                QStringLiteral("%1/IMG_%2.%3").arg(source).arg(i, 4, 10, QLatin1Char('0')).arg(ext),
                QByteArray(size, char('a' + i % 26)));
        }
        LibraryViewModel& model = makeJobsModel();
        // Callers mark photos right after this returns, so they rely on the scan having listed the
        // items by then.
        openAndWait(model, source);
        return model;
    }

    static void markAll(LibraryViewModel& model) {
        QSet<QString> all;
        for (const PhotoItem& item : model.items()) {
            all.insert(item.url);
        }
        model.setCheckedIDs(all);
    }

    static bool waitForEnd(const LibraryViewModel& model) {
        // True only if the job stopped running before the wait gave up; tests wrap it in ASSERT so
        // a hung job fails instead of letting them read a half-done state.
        return test::waitUntil([&] { return !model.copyState().isRunning(); }, 60000);
    }

    // Every file below `folder`, relative to it.
    static QStringList filesBelow(const QString& folder) {
        QStringList files;
        // QDir::Hidden includes dot-files, so no leftover file of the job escapes the cancel
        // test's check; sorting keeps the order stable.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Paths come back relative to folder, so backup/IMG_0001.JPG is listed as
            // IMG_0001.JPG.
            files.append(QDir(folder).relativeFilePath(it.next()));
        }
        files.sort();
        return files;
    }
};

// Two calls to startCopy: with no marks the model only beeps and opens nothing; with marks but no
// remembered destination it opens one destination panel, which the fixture leaves unanswered.
TEST_F(CopyJobTest, WithoutMarksItBeepsAndWithoutADestinationItAsks) {
    LibraryViewModel& model = openPhotos(3);
    // Both arguments empty: no export settings and no sharing anchor, so this asks for a plain
    // copy.
    model.startCopy(std::nullopt, std::nullopt);
    EXPECT_EQ(record_->beeps, 1);
    EXPECT_TRUE(model.copyState().isIdle());
    EXPECT_TRUE(jobs_->destinationPanels.isEmpty());

    markAll(model);
    model.setCopiesIntoDateFolders(true);
    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_EQ(jobs_->destinationPanels.size(), 1);
    // The test expects an empty suggested path, since none was remembered, and true, the
    // date-folder setting made just above.
    EXPECT_EQ(jobs_->destinationPanels[0], std::make_pair(QString(), true));
    EXPECT_TRUE(model.copyState().isIdle()) << "cancelling the panel changes nothing";
    EXPECT_EQ(model.copyDestination(), std::nullopt);
    // Still one beep: the second call had marks, so it asked for a destination instead of beeping.
    EXPECT_EQ(record_->beeps, 1);
}

TEST_F(CopyJobTest, ADestinationInsideTheSourceFails) {
    LibraryViewModel& model = openPhotos(2);
    markAll(model);
    // The answer points at card/DCIM/backup, inside the opened source, which the job must refuse.
    jobs_->destinationAnswer = CopyDestinationChoice{path("card/DCIM/backup"), false};
    model.startCopy(std::nullopt, std::nullopt);
    // The refusal arrives as the job's end state rather than at once, so the test waits before
    // reading it.
    ASSERT_TRUE(waitForEnd(model));
    EXPECT_EQ(model.copyState(),
              CopyState::failed("Choose a destination outside the folder you're copying from."));
    // The chosen destination stays remembered even though the copy failed.
    EXPECT_EQ(model.copyDestination(), path("card/DCIM/backup"));
}

TEST_F(CopyJobTest, FiftyMarkedFilesAreCopiedWithTheLatestRating) {
    LibraryViewModel& model = openPhotos(50);
    markAll(model);
    model.setCopyDestination(folder("backup"));
    QList<CopyService::Progress> progress;
    // Collects every progress snapshot the model publishes, so the last one can be checked to
    // cover all 50 files.
    QObject::connect(&model, &LibraryViewModel::copyStateChanged, [&] {
        if (const auto reported = model.copyState().progress()) {
            progress.append(*reported);
        }
    });

    // Rated after marking but before starting, so the copy must carry this latest rating into the
    // backup's sidecar.
    model.setRating(stars(4), path("card/DCIM/IMG_0003.CR3"));
    model.startCopy(std::nullopt, std::nullopt);
    // The state turns running as soon as startCopy returns; the files themselves are copied later,
    // hence the wait.
    ASSERT_TRUE(model.copyState().isRunning());
    ASSERT_TRUE(waitForEnd(model));

    const std::optional<CopyService::Report> report = model.copyState().report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->copied, 50);
    EXPECT_TRUE(report->failures.isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.constLast().completedFiles, 50);
    EXPECT_EQ(progress.constLast().totalFiles, 50);
    EXPECT_TRUE(model.copiedMarkedPhotos());
    // The RAW file's rating is read back with exiftool from IMG_0003.xmp written flat into backup,
    // with no date folders.
    EXPECT_EQ(test::exiftoolRating(path("backup/IMG_0003.xmp")), "4");
}

TEST_F(CopyJobTest, CancellingMidJobLeavesOnlyCompleteFiles) {
    // Many small files, so that the job is still at work when the cancel comes.
    LibraryViewModel& model = openPhotos(400, 16 << 10);
    markAll(model);
    model.setCopyDestination(folder("backup"));
    // Cancels from inside the progress signal once two files are done; any later signal repeats
    // the cancelCopy call.
    QObject::connect(&model, &LibraryViewModel::copyStateChanged, [&] {
        const auto reported = model.copyState().progress();
        if (reported && reported->completedFiles >= 2) {
            model.cancelCopy();
        }
    });
    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForEnd(model));

    const std::optional<CopyService::Report> report = model.copyState().report();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->wasCancelled);
    // Fewer than 400 copied shows the cancel stopped the job before the end.
    EXPECT_LT(report->copied, 400);
    // The test requires that a cancel leaves no .partial file and no short file: each file
    // remaining in backup is exactly 16384 bytes.
    for (const QString& file : filesBelow(path("backup"))) {
        EXPECT_FALSE(file.endsWith(".partial")) << file.toStdString();
        EXPECT_EQ(QFileInfo(path("backup/" + file)).size(), 16 << 10) << file.toStdString();
    }
}

TEST_F(CopyJobTest, ExportAndShareHandsTheExportsToThePickerInPlanOrder) {
    const QString source = folder("photos");
    // B is written before A and a video sits beside them, so the order check compares against the
    // model's items, not the order of writing.
    for (const char* name : {"B.JPG", "A.JPG", "C.MOV"}) {
        if (QString(name).endsWith("JPG")) {
            // Real 64x48 JPEG images give the export something it can decode; the MOV holds only
            // plain text.
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(source + "/" + name, "JPEG"));
        } else {
            test::writeFile(source + "/" + name, "video");
        }
    }
    LibraryViewModel& model = makeJobsModel();
    openAndWait(model, source);
    // Showing the export options for every item moves the state to configuringExport before the
    // job starts.
    model.showExportOptions(model.items(), std::nullopt);
    ASSERT_EQ(model.copyState(), CopyState::configuringExport());
    QObject window;

    // The Export carries no first value and the current export settings; with a sharing anchor the
    // results go to the picker, which jobs_->shared records.
    model.startCopy(CopyService::Export{std::nullopt, model.exportSettings()},
                    SharingAnchor{&window, QPointF(10, 10)});
    // Unplugging a drive the job does not use leaves it alone.
    emit monitor_->mountsChanged(QStringLiteral("/media/someone/OTHER"), true);
    ASSERT_TRUE(waitForEnd(model));

    EXPECT_TRUE(model.copyState().isIdle());
    EXPECT_EQ(model.copyInterruption(), std::nullopt);
    ASSERT_EQ(jobs_->shared.size(), 1);
    const QStringList shared = jobs_->shared[0];
    ASSERT_EQ(shared.size(), 2) << "the video is left out";
    QStringList stills;
    // The expected order is the base names of the still images in the model's item order, which
    // the test treats as the order of the plans.
    for (const PhotoItem& item : model.items()) {
        if (item.url.endsWith(".JPG")) {
            stills.append(QFileInfo(item.url).completeBaseName());
        }
    }
    QStringList exported;
    for (const QString& file : shared) {
        EXPECT_TRUE(QFile::exists(file));
        exported.append(QFileInfo(file).completeBaseName());
    }
    EXPECT_EQ(exported, stills) << "in the order of the plans";
    EXPECT_TRUE(jobs_->destinationPanels.isEmpty()) << "no destination is needed";
    EXPECT_EQ(model.copyDestination(), std::nullopt);
    // Removes the folder the exports were written into, since the job chose it rather than the
    // test.
    QDir(QFileInfo(shared[0]).path()).removeRecursively();
}

// A folder holding only a video: asking for export options beeps once and the state stays idle.
TEST_F(CopyJobTest, ExportOptionsNeedAStillImage) {
    const QString source = folder("videos");
    test::writeFile(source + "/clip.MOV", "video");
    LibraryViewModel& model = makeJobsModel();
    openAndWait(model, source);
    model.showExportOptions(model.items(), std::nullopt);
    EXPECT_EQ(record_->beeps, 1);
    EXPECT_TRUE(model.copyState().isIdle());
}

TEST_F(CopyJobTest, PullingTheJobsCardInterruptsItAfterTheUserMovedOn) {
    // 8 << 10 is 8192 bytes per file, with 400 files so the job is still running when the card is
    // pulled.
    LibraryViewModel& model = openPhotos(400, 8 << 10);
    markAll(model);
    model.setCopyDestination(folder("backup"));
    bool moved = false;
    // On the first finished file the user opens another source and then the card is reported
    // unmounted; moved stops this from repeating on later progress signals.
    QObject::connect(&model, &LibraryViewModel::copyStateChanged, [&] {
        const auto reported = model.copyState().progress();
        if (!moved && reported && reported->completedFiles >= 1) {
            moved = true;
            model.setSourceURL(folder("elsewhere"));
            // The source is switched before the card goes, so the interruption must be tied to the
            // running job rather than to the currently open folder.
            emit monitor_->mountsChanged(path("card"), true);
        }
    });
    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForEnd(model));

    // The job ends as a cancelled report with this interruption text, while the newly opened
    // source stays.
    EXPECT_EQ(model.copyInterruption(),
              "The card was removed during the copy. Files that finished are complete; reinsert "
              "the card, mark the photos and copy again — files already copied are skipped.");
    ASSERT_TRUE(model.copyState().report());
    EXPECT_TRUE(model.copyState().report()->wasCancelled);
    EXPECT_EQ(model.sourceURL(), path("elsewhere"));
}

TEST_F(CopyJobTest, ARememberedDestinationOnADriveThatIsNotConnectedIsRefused) {
    test::TemporaryMount drive("BACKUP");
    // The remembered destination is a path on a real mount that the test then takes away.
    SORVELA_REQUIRE_MOUNT(drive);
    const QString destination = drive.filePath("Photos");
    // Once unmounted, the Photos path would resolve on the underlying system disk, which the job
    // must not write to.
    ASSERT_TRUE(drive.unmount());
    LibraryViewModel& model = openPhotos(2);
    markAll(model);
    model.setCopyDestination(destination);

    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForEnd(model));

    ASSERT_TRUE(model.copyState().message());
    EXPECT_TRUE(model.copyState().message()->contains("isn't connected"))
        << model.copyState().message()->toStdString();
    // Nothing may be created at the bare mount point path after the unmount.
    EXPECT_FALSE(QFileInfo::exists(destination)) << "nothing made on the system disk";
}

}  // namespace
}  // namespace sorvela
