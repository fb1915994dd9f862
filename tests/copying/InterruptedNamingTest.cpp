#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

#include "models/FileURL.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "support/ChildProcess.h"
#include "support/SyscallTracer.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Another instance's copy job (arguments: the destination, the rating, the photos).
[[maybe_unused]] const bool copyPhotos =
    test::registerChildWork("copy-photos", [](const QStringList& arguments) {
        const QString out = arguments.value(0);
        const auto rating = Rating::fromRawValue(arguments.value(1).toInt());
        QList<PhotoItem> items;
        QHash<QString, Rating> ratings;
        for (const QString& path : arguments.mid(2)) {
            items.append({path, QFileInfo(path).size(), std::nullopt});
            ratings.insert(FileURL::sidecarURL(path), *rating);
        }
        const CopyService service;
        const auto plans = service.planNow(items, out, std::nullopt, false, std::nullopt);
        return service.copy(plans, out, ratings, {}).result().failures.isEmpty() ? 0 : 1;
    });

// Runs a child under strace, which acts at the child's n-th `renameat2` call: the calls
// that give copied files their names, one shot at a time, all on the thread that names
// the batch. None when strace cannot trace here.
std::optional<QStringList> tracerActingAtNaming(int n, const QString& action) {
    return test::SyscallTracer::actingAt("renameat2", n, action);
}

// One shot on a card, RAW with its sidecar and a JPEG, rated 3, and a destination.
struct Shot {
    QTemporaryDir root;
    QString raw = root.filePath("card/IMG_1.CR3");
    QString jpeg = root.filePath("card/IMG_1.JPG");
    QString out = root.filePath("out");
    QList<PhotoItem> items;

    Shot() {
        test::writeFile(raw, QByteArray(256 << 10, 'r'));
        test::writeFile(jpeg, QByteArray(64 << 10, 'j'));
        test::writeFile(
            FileURL::sidecarURL(raw),
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
            "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
            "xmp:Label=\"card\"/></rdf:RDF></x:xmpmeta>");
        items = {{raw, 256 << 10, std::nullopt}, {jpeg, 64 << 10, std::nullopt}};
        QDir().mkpath(out);
    }

    QStringList childArguments() const { return {out, "3", raw, jpeg}; }

    CopyService::Report copy() const {
        const CopyService service;
        const QHash<QString, Rating> ratings{{FileURL::sidecarURL(raw), *Rating::fromRawValue(3)}};
        return service
            .copy(service.planNow(items, out, std::nullopt, false, std::nullopt), out, ratings, {})
            .result();
    }

    // The shot once, under its own names, with the card's sidecar rated 3 (as exiftool
    // reads it), and nothing else.
    void expectWhole() const {
        EXPECT_EQ(
            QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(" ").toStdString(),
            "IMG_1.CR3 IMG_1.JPG IMG_1.xmp");
        EXPECT_TRUE(test::readFile(out + "/IMG_1.CR3") == test::readFile(raw));
        EXPECT_TRUE(test::readFile(out + "/IMG_1.JPG") == test::readFile(jpeg));
        const QJsonObject tags = test::exiftoolTags(out + "/IMG_1.xmp");
        EXPECT_EQ(tags.value("XMP-xmp:Rating").toInt(), 3);
        EXPECT_EQ(tags.value("XMP-xmp:Label").toString(), "card");
    }
};

void expectNoFailures(const CopyService::Report& report) {
    for (const auto& failure : report.failures) {
        ADD_FAILURE() << failure.fileName.toStdString() << ": " << failure.reason.toStdString();
    }
}

// A job killed at any point while it names a shot (before the RAW file, between the RAW
// file and its sidecar, before the JPEG), or one that left the shot's sidecar alone:
// the next job completes the shot under its own names rather than copying it again
// beside what was left, and removes the killed job's temporary files.
TEST(InterruptedNaming, TheNextJobCompletesAShotAKilledJobWasNaming) {
    if (!tracerActingAtNaming(1, "signal=SIGKILL")) {
        GTEST_SKIP() << "strace is needed to kill a job at a chosen step";
    }
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the sidecars back";
    }
    constexpr int namesOfAShot = 3;
    std::vector<std::unique_ptr<Shot>> killed;
    std::vector<pid_t> children;
    for (int n = 1; n <= namesOfAShot; ++n) {
        killed.push_back(std::make_unique<Shot>());
        const auto tracer = tracerActingAtNaming(n, "error=EIO:signal=SIGKILL");
        children.push_back(
            test::startChildUnder(*tracer, "copy-photos", killed.back()->childArguments()));
        ASSERT_GT(children.back(), 0);
    }
    for (int n = 1; n <= namesOfAShot; ++n) {
        // strace ends the way its child ended: killed.
        EXPECT_EQ(test::waitForChild(children[n - 1]), -1) << "killed at name " << n;
    }
    // An earlier job's leftover: the shot's sidecar, as it came from the card, alone.
    Shot lone;
    QFile::copy(FileURL::sidecarURL(lone.raw), lone.out + "/IMG_1.xmp");

    for (int n = 1; n <= namesOfAShot; ++n) {
        SCOPED_TRACE(testing::Message() << "killed at name " << n);
        expectNoFailures(killed[n - 1]->copy());
        killed[n - 1]->expectWhole();
    }
    SCOPED_TRACE("a sidecar left alone");
    expectNoFailures(lone.copy());
    lone.expectWhole();
}

// Another instance copies the same shot while a first job is between its names: the shot
// lands once, whole.
TEST(InterruptedNaming, AnInstanceCopyingTheSameShotMeanwhileCopiesItOnce) {
    const auto tracer = tracerActingAtNaming(2, "delay_enter=1500000");
    if (!tracer) {
        GTEST_SKIP() << "strace is needed to hold a job at a chosen step";
    }
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the sidecars back";
    }
    Shot shot;
    const pid_t child = test::startChildUnder(*tracer, "copy-photos", shot.childArguments());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return QFileInfo::exists(shot.out + "/IMG_1.CR3") ||
                   QFileInfo::exists(shot.out + "/IMG_1.xmp");
        },
        30'000));
    expectNoFailures(shot.copy());
    EXPECT_EQ(test::waitForChild(child), 0);
    shot.expectWhole();
}

}  // namespace
}  // namespace sorvela
