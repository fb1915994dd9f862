#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include "support/LibraryJobs.h"
#include "support/TemporaryMount.h"

namespace sorvela {
namespace {

using test::stars;

class CopyJobStartTest : public test::LibraryJobsFixture {
protected:
    static void mark(LibraryViewModel& model, const QStringList& names) {
        QSet<QString> marked;
        for (const PhotoItem& item : model.items()) {
            if (names.contains(item.url.section(u'/', -1))) {
                marked.insert(item.url);
            }
        }
        model.setCheckedIDs(marked);
    }

    static bool waitForEnd(const LibraryViewModel& model) {
        return test::waitUntil([&] { return !model.copyState().isRunning(); }, 120000);
    }
};

// The bytes this process has read so far, whatever read them.
qint64 bytesReadByThisProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return -1;
}

// Copying a card again compares every file already at the destination byte for byte;
// for large videos that takes minutes, and Cancel or pulling the card must end it at once.
TEST_F(CopyJobStartTest, CancelOrAPulledCardEndsTheJobWhilePlanningCompares) {
    if (bytesReadByThisProcess() < 0) {
        GTEST_SKIP() << "this kernel does not count the bytes a process reads";
    }
    constexpr qint64 gigabyte = qint64(1) << 30;
    for (const bool pulled : {false, true}) {
        SCOPED_TRACE(pulled ? "card pulled" : "cancelled");
        // Files full of holes: two gigabytes to compare that take no memory on the RAM disk.
        test::TemporaryMount card("EOS_DIGITAL", "size=5g");
        SORVELA_REQUIRE_MOUNT(card);
        for (const char* name : {"DCIM/MVI_0001.MP4", "DCIM/MVI_0002.MP4", "Backup/MVI_0001.MP4",
                                 "Backup/MVI_0002.MP4"}) {
            test::writeFile(card.filePath(name), {});
            QFile file(card.filePath(name));
            ASSERT_TRUE(file.resize(gigabyte));
        }
        LibraryViewModel& model = makeJobsModel();
        openAndWait(model, card.filePath("DCIM"));
        mark(model, {"MVI_0001.MP4", "MVI_0002.MP4"});
        model.setCopyDestination(card.filePath("Backup"));

        const qint64 readBefore = bytesReadByThisProcess();
        model.startCopy(std::nullopt, std::nullopt);
        ASSERT_TRUE(test::waitUntil(
            [&] { return bytesReadByThisProcess() - readBefore > 64 * (1 << 20); }, 60000))
            << "planning never started comparing";
        if (pulled) {
            emit monitor_->mountsChanged(card.path(), true);
        } else {
            model.cancelCopy();
        }
        EXPECT_TRUE(test::waitUntil([&] { return !model.copyState().isRunning(); },
                                    test::scaled(1000)))
            << "the job went on planning";
        ASSERT_TRUE(waitForEnd(model));

        EXPECT_LT(bytesReadByThisProcess() - readBefore, 2 * gigabyte)
            << "planning compared every file after it was stopped";
        const std::optional<CopyService::Report> report = model.copyState().report();
        ASSERT_TRUE(report);
        EXPECT_TRUE(report->wasCancelled);
        EXPECT_EQ(report->copied + report->skipped, 0);
        EXPECT_EQ(model.copyInterruption().has_value(), pulled);
        model_.reset();
    }
}

// With two windows on one library, the destination panel of one leaves the other free to
// act while it is open: the job takes what holds when the panel closes.
TEST_F(CopyJobStartTest, TheDestinationPanelsAnswerMeetsWhatTheOtherWindowDidMeanwhile) {
    for (const bool otherWindowCopies : {true, false}) {
        SCOPED_TRACE(otherWindowCopies ? "the other window copies" : "the other window unmarks");
        const QString root = otherWindowCopies ? "copies" : "unmarks";
        const QString source = folder(root + "/DCIM");
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) {
            test::writeFile(source + "/" + name, name);
        }
        const QString otherDestination = path(root + "/other");
        const QString chosen = path(root + "/chosen");
        LibraryViewModel* library = nullptr;
        LibraryDesktop desktop = jobsDesktop();
        desktop.chooseCopyDestination = [&](const QString&, bool) {
            // The other window, while this window's panel is open.
            if (otherWindowCopies) {
                mark(*library, {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"});
                library->setCopyDestination(otherDestination);
                library->startCopy(std::nullopt, std::nullopt);
                EXPECT_TRUE(library->copyState().isRunning());
            } else {
                mark(*library, {"IMG_0002.JPG"});
            }
            return std::optional(CopyDestinationChoice{chosen, false});
        };
        LibraryViewModel& model = makeModel(desktop);
        library = &model;
        model.setCopyDestination(std::nullopt);
        openAndWait(model, source);
        mark(model, {"IMG_0001.JPG", "IMG_0002.JPG"});

        model.startCopy(std::nullopt, std::nullopt);
        ASSERT_TRUE(waitForEnd(model));

        const QStringList copied = QDir(chosen).entryList(QDir::Files, QDir::Name);
        if (otherWindowCopies) {
            EXPECT_TRUE(copied.isEmpty()) << "a second job ran beside the first";
            EXPECT_EQ(QDir(otherDestination).entryList(QDir::Files).size(), 3);
        } else {
            EXPECT_EQ(copied, QStringList({"IMG_0002.JPG"}));
            EXPECT_TRUE(model.copiedMarkedPhotos());
        }
        model_.reset();
    }
}

// The destination panel runs its own event loop. An export set up on the sheet starts
// after it only while that sheet is still open and the photos' source is still the source.
TEST_F(CopyJobStartTest, AfterThePanelAnExportStartsOnlyFromTheSheetAndSourceItWasSetUpFrom) {
    using Meanwhile = std::function<void(LibraryViewModel&)>;
    struct Case {
        const char* what;
        Meanwhile meanwhile;
        bool starts;
    };
    const QString other = folder("other");
    const Case cases[] = {
        {"nothing changed", [](LibraryViewModel&) {}, true},
        {"another source opened", [&](LibraryViewModel& model) { model.setSourceURL(other); },
         false},
        {"the source card pulled",
         [&](LibraryViewModel&) { emit monitor_->mountsChanged(path("card"), true); }, false},
        {"the sheet closed",
         [](LibraryViewModel& model) { model.setCopyState(LibraryViewModel::CopyState::idle()); },
         false},
        {"the sheet closed and opened again",
         [](LibraryViewModel& model) {
             model.setCopyState(LibraryViewModel::CopyState::idle());
             model.showExportOptions(model.items(), std::nullopt);
         },
         false},
    };
    const QString source = folder("card/DCIM");
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        test::writeFile(source + "/" + name, name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString chosen = path(QStringLiteral("chosen/%1").arg(&c - cases));
        LibraryViewModel* library = nullptr;
        LibraryDesktop desktop = jobsDesktop();
        desktop.chooseCopyDestination = [&](const QString&, bool) {
            c.meanwhile(*library);
            return std::optional(CopyDestinationChoice{chosen, false});
        };
        LibraryViewModel& model = makeModel(desktop);
        library = &model;
        model.setCopyDestination(std::nullopt);
        openAndWait(model, source);
        model.showExportOptions(model.items(), std::nullopt);
        bool started = false;
        QObject::connect(&model, &LibraryViewModel::copyStateChanged, &model,
                         [&] { started = started || model.copyState().isRunning(); });

        model.startCopy(CopyService::Export{std::nullopt, ExportSettings()}, std::nullopt);

        EXPECT_EQ(started, c.starts);
        ASSERT_TRUE(waitForEnd(model));
        EXPECT_EQ(QFileInfo::exists(chosen), c.starts);
        model_.reset();
    }
}

// The sidecar writes of ratings given just before a rescan reach the files before the scan
// reads them back, so the scan, and a copy after it, carry the new ratings.
TEST_F(CopyJobStartTest, RatingsGivenJustBeforeARescanAreReadBackAndCopied) {
    const QString source = folder("card/DCIM");
    QStringList raws;
    // Many writes queued, so that the scan would otherwise read sidecars still waiting.
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("IMG_%1").arg(i, 4, 10, QChar('0'));
        test::writeFile(source + "/" + name + ".CR3", name.toUtf8());
        test::writeFile(source + "/" + name + ".xmp", test::sidecarRated(1));
        raws.append(source + "/" + name + ".CR3");
    }
    LibraryViewModel& model = makeJobsModel();
    openAndWait(model, source);
    ASSERT_EQ(model.rating(raws.constLast()), stars(1));

    for (const QString& raw : std::as_const(raws)) {
        model.setRating(stars(4), raw);
    }
    model.rescan();
    ASSERT_TRUE(test::waitUntil([&] { return !model.isScanning(); }, 60000));
    int stale = 0;
    for (const QString& raw : std::as_const(raws)) {
        stale += model.rating(raw) != stars(4);
    }
    EXPECT_EQ(stale, 0) << "ratings read back from sidecars not yet written";

    mark(model, {"IMG_0199.CR3"});
    model.setCopyDestination(folder("backup"));
    model.startCopy(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitForEnd(model));
    EXPECT_EQ(test::exiftoolRating(path("backup/IMG_0199.xmp")), "4");
}

}  // namespace
}  // namespace sorvela
