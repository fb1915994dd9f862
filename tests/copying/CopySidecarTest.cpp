/*
 * Checks that copy jobs take RAW photos' XMP sidecars along and write each shot's rating into
 * them, and also checks the usage event a copy sends. Each test writes a card and an output folder
 * under a temporary directory, plans with CopyService::planNow, runs CopyService::copy and waits
 * for its report with result(), then compares the report's counts and failures with what stands on
 * disk. Ratings are read back through XMPService, or through the exiftool command as an outside
 * reader. Jobs can be planned before either runs, so both see the same empty folder. The last test
 * installs a recording analytics client first and clears it afterwards.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "models/FileURL.h"
#include "platform/AnalyticsClient.h"
#include "platform/UserDefaults.h"
#include "services/Analytics.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// Parses the sidecar's whole bytes with XMPService::rating, so the result compares directly
// against Rating::fromRawValue.
std::optional<Rating> ratingIn(const QString& sidecar) {
    return XMPService::rating(test::readFile(sidecar));
}

// Builds a minimal packet whose xmp:Label carries a marker. Written with rating 0, it lets a later
// check tell which packet ended up at the destination, and shows that any other rating found there
// came from the job's ratings hash.
QByteArray packetRated(int rating, const QByteArray& marker) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"" +
           QByteArray::number(rating) + "\" xmp:Label=\"" + marker +
           "\"/></rdf:RDF></x:xmpmeta>";
}

TEST(CopySidecars, TravelWithRawFilesAndCarryTheirRating) {
    QTemporaryDir root;
    const QString card = root.filePath("card");
    const QString out = root.filePath("out");
    // State of the destination's sidecar: none; written by the job (from the card's packet when
    // there is one); a packet marked "destination" that stood there before; or bytes that are not
    // XMP.
    enum class Sidecar { none, fromSource, keptAtDestination, unreadableAtDestination };
    struct Case {
        QString name;
        int rating;
        bool sourceSidecar;
        Sidecar destinationBefore;
        // The photo's own bytes already stand at the destination, which leads to the "skipped"
        // outcome.
        bool alreadyCopied;
        // Expected:
        Sidecar destinationAfter;
        std::optional<int> sidecarRating;
        const char* outcome;  // "copied", "skipped" or "failed"
    };
    // Traced rows: IMG_4 has no card sidecar yet ends with one rated 2; IMG_3 (rating 0) and IMG_6
    // (a JPG rated 5) end with none; IMG_5 is skipped but its kept sidecar still takes rating 4;
    // IMG_7's non-XMP sidecar fails the shot.
    const QList<Case> cases{
        {"IMG_1.CR3", 3, true, Sidecar::none, false, Sidecar::fromSource, 3, "copied"},
        {"IMG_2.CR3", 3, true, Sidecar::keptAtDestination, true, Sidecar::keptAtDestination, 3, "skipped"},
        {"IMG_3.CR3", 0, false, Sidecar::none, false, Sidecar::none, std::nullopt, "copied"},
        {"IMG_4.CR3", 2, false, Sidecar::none, false, Sidecar::fromSource, 2, "copied"},
        {"IMG_5.NEF", 4, false, Sidecar::keptAtDestination, true, Sidecar::keptAtDestination, 4, "skipped"},
        {"IMG_6.JPG", 5, false, Sidecar::none, false, Sidecar::none, std::nullopt, "copied"},
        {"IMG_7.CR3", 1, true, Sidecar::unreadableAtDestination, true, Sidecar::unreadableAtDestination, std::nullopt, "failed"},
    };
    QList<PhotoItem> items;
    QHash<QString, Rating> ratings;
    for (const Case& c : cases) {
        const QString photo = card + "/" + c.name;
        const QByteArray bytes = "photo " + c.name.toUtf8();
        test::writeFile(photo, bytes);
        items.append({photo, bytes.size(), std::nullopt});
        // Ratings are keyed by the card photo's sidecar path, not the photo's path, and every case
        // gets one, even rating 0.
        ratings.insert(FileURL::sidecarURL(photo), *Rating::fromRawValue(c.rating));
        if (c.sourceSidecar) {
            test::writeFile(FileURL::sidecarURL(photo), packetRated(0, "source"));
        }
        const QString destinationSidecar = FileURL::sidecarURL(out + "/" + c.name);
        if (c.destinationBefore == Sidecar::keptAtDestination) {
            test::writeFile(destinationSidecar, packetRated(0, "destination"));
        } else if (c.destinationBefore == Sidecar::unreadableAtDestination) {
            // The job must fail the shot rather than overwrite these bytes.
            test::writeFile(destinationSidecar, "not xmp at all <<<");
        }
        if (c.alreadyCopied) {
            test::writeFile(out + "/" + c.name, bytes);
        }
    }
    const CopyService service;
    // Plans are made first and then handed to copy; result() waits until the job's report is
    // ready.
    const auto plans = service.planNow(items, out, card, false, std::nullopt);
    const auto report = service.copy(plans, out, ratings, {}).result();

    // Keyed by file name so each case can look up its own failure.
    QHash<QString, QString> failures;
    for (const auto& failure : report.failures) {
        failures.insert(failure.fileName, failure.reason);
    }
    int copied = 0;
    int skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString destination = out + "/" + c.name;
        const QString sidecar = FileURL::sidecarURL(destination);
        // Even the failed IMG_7 stands there, because its photo was already copied.
        EXPECT_TRUE(QFileInfo::exists(destination));
        EXPECT_EQ(QFileInfo::exists(sidecar), c.destinationAfter != Sidecar::none);
        if (c.destinationAfter == Sidecar::fromSource || c.destinationAfter == Sidecar::keptAtDestination) {
            // For IMG_4 the expected 2 can only come from the ratings hash, since no packet
            // existed anywhere.
            EXPECT_EQ(ratingIn(sidecar), Rating::fromRawValue(*c.sidecarRating));
        }
        if (c.destinationAfter == Sidecar::keptAtDestination) {
            EXPECT_TRUE(test::readFile(sidecar).contains("destination"));
        }
        if (c.destinationAfter == Sidecar::fromSource && c.sourceSidecar) {
            EXPECT_TRUE(test::readFile(sidecar).contains("source"));
        }
        if (c.destinationAfter == Sidecar::unreadableAtDestination) {
            EXPECT_EQ(test::readFile(sidecar), "not xmp at all <<<");
        }
        EXPECT_EQ(failures.contains(c.name), QString(c.outcome) == "failed");
        // A bool adds 0 or 1. The table gives copied 4 (IMG_1, 3, 4, 6) and skipped 2 (IMG_2, 5).
        copied += QString(c.outcome) == "copied";
        skipped += QString(c.outcome) == "skipped";
    }
    EXPECT_FALSE(failures.value("IMG_7.CR3").isEmpty());
    EXPECT_EQ(report.copied, copied);
    EXPECT_EQ(report.skipped, skipped);
    // No entry matching the temporary-name pattern may be left, hidden ones included.
    EXPECT_TRUE(QDir(out).entryList({".sorvela-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A named pipe under the sidecar's name at the destination can take no sidecar, and is
// never read (that would wait for a writer). The shot fails saying which file stood in
// the way: the card's sidecar has the same name.
TEST(CopySidecars, APipeUnderTheSidecarsNameFailsTheShotNamingIt) {
    struct Case {
        const char* name;
        bool alreadyCopied;
    };
    // One case takes the copy path and one the already-there path; both must meet the pipe.
    for (const Case& c : {Case{"IMG_1.CR3", false}, Case{"IMG_2.CR3", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString photo = root.filePath(QStringLiteral("card/") + c.name);
        const QString copy = root.filePath(QStringLiteral("out/") + c.name);
        test::writeFile(photo, "raw bytes");
        // A card sidecar means the job wants a sidecar at the destination, where the pipe stands.
        test::writeFile(FileURL::sidecarURL(photo), packetRated(0, "source"));
        // mkfifo needs the folder to exist, and in the first case no photo has been written there
        // yet.
        QDir().mkpath(root.filePath("out"));
        if (c.alreadyCopied) {
            test::writeFile(copy, "raw bytes");
        }
        const QByteArray pipe = QFile::encodeName(FileURL::sidecarURL(copy));
        // strerror explains why the pipe could not be made if the assert fails.
        ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0) << std::strerror(errno);

        const CopyService service;
        const auto plans = service.planNow({{photo, 9, std::nullopt}}, root.filePath("out"),
                                           root.filePath("card"), false, std::nullopt);
        const auto report =
            service.copy(plans, root.filePath("out"),
                         {{FileURL::sidecarURL(photo), *Rating::fromRawValue(3)}}, {})
                .result();
        ASSERT_EQ(report.failures.size(), 1);
        EXPECT_EQ(report.failures[0].fileName, c.name);
        // The reason names the destination sidecar's file name in curly quotes, not the photo.
        EXPECT_EQ(report.failures[0].reason.toStdString(),
                  "Couldn't save \u201C" +
                      FileURL::fileName(FileURL::sidecarURL(copy)).toString().toStdString() +
                      "\u201D: Not an ordinary file.");
        // lstat inspects the entry itself without opening it, so it neither follows a link nor
        // blocks on the pipe; it must still be a FIFO.
        struct stat facts {};
        EXPECT_EQ(::lstat(pipe.constData(), &facts), 0);
        EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    }
}

// The rating exiftool, a reader no one here wrote, finds in a sidecar.
std::optional<int> exiftoolRating(const QString& sidecar) {
    QProcess process;
    // -j asks for JSON, -n for the plain number instead of its printed form, and only the
    // XMP-xmp:Rating tag is requested.
    process.start("exiftool", {"-j", "-n", "-XMP-xmp:Rating", sidecar});
    // A timeout, or a start that fails, gives nullopt, which never equals an expected rating.
    if (!process.waitForFinished(30'000)) {
        return std::nullopt;
    }
    // exiftool prints an array with one object per file. On empty output, at(0) yields an
    // undefined value whose object is empty, so the next check returns nullopt.
    const auto tags = QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
    if (!tags.contains("Rating")) {
        return std::nullopt;
    }
    return tags.value("Rating").toInt();
}

// A camera's IMG_1234.CR3 and a phone's IMG_1234.DNG copied by two jobs into one folder:
// each photo keeps a sidecar of its own, whichever job runs first and whether or not the
// phone's photo brought a sidecar or a rating the first time; rating the phone's photo
// later and copying it again never touches the camera's sidecar, and running the jobs
// again copies nothing a second time.
TEST(CopySidecars, TwoJobsNeverShareASidecar) {
    // Skipped rather than failed when exiftool is not on PATH.
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the sidecars back";
    }
    // Four runs: each job order, with the phone's DNG rated or unrated on the first copy.
    for (const bool cameraFirst : {true, false}) {
        for (const bool phoneRatedAtFirst : {true, false}) {
            SCOPED_TRACE(cameraFirst ? "camera first" : "phone first");
            SCOPED_TRACE(phoneRatedAtFirst ? "phone rated" : "phone unrated");
            QTemporaryDir root;
            const QString out = root.filePath("out");
            const QString camera = root.filePath("camera/IMG_1234.CR3");
            const QString phone = root.filePath("phone/IMG_1234.DNG");
            const QString phoneJpeg = root.filePath("phone/IMG_1234.HEIC");
            test::writeFile(camera, "camera raw");
            test::writeFile(FileURL::sidecarURL(camera), packetRated(0, "camera"));
            test::writeFile(phone, "phone raw, longer");
            test::writeFile(phoneJpeg, "phone heic");
            // The camera's card packet holds 0, so reading 5 at the destination shows the rating
            // came from this hash.
            QHash<QString, Rating> ratings{{FileURL::sidecarURL(camera), *Rating::fromRawValue(5)}};
            if (phoneRatedAtFirst) {
                ratings.insert(FileURL::sidecarURL(phone), *Rating::fromRawValue(2));
            }
            const QList<PhotoItem> cameraJob{{camera, 10, std::nullopt}};
            const QList<PhotoItem> phoneJob{{phone, 17, std::nullopt},
                                            {phoneJpeg, 10, std::nullopt}};
            const CopyService service;
            auto runJob = [&](const QList<PhotoItem>& items) {
                // No card root is given; both jobs plan into the same folder.
                const auto plans = service.planNow(items, out, std::nullopt, false, std::nullopt);
                return service.copy(plans, out, ratings, {}).result();
            };
            const auto& firstJob = cameraFirst ? cameraJob : phoneJob;
            const auto& secondJob = cameraFirst ? phoneJob : cameraJob;
            EXPECT_EQ(runJob(firstJob).copied, firstJob.size());
            const auto second = runJob(secondJob);
            // The second job also copies every item, under new names, because its base name
            // collides.
            EXPECT_EQ(second.copied, secondJob.size());
            EXPECT_TRUE(second.failures.isEmpty());

            // The phone's photo is rated afterwards, and copied again.
            ratings.insert(FileURL::sidecarURL(phone), *Rating::fromRawValue(2));
            const auto rated = runJob(phoneJob);
            // The rerun skips every phone item, yet the phone's sidecar must now hold 2 (checked
            // below), so a skipped photo still gets its rating written.
            EXPECT_EQ(rated.skipped, phoneJob.size());
            EXPECT_TRUE(rated.failures.isEmpty());

            // The job that runs second gets the "-1" suffix; for example, camera first gives
            // IMG_1234.CR3 and IMG_1234-1.DNG.
            const QString cameraCopy = cameraFirst ? "IMG_1234.CR3" : "IMG_1234-1.CR3";
            const QString phoneCopy = cameraFirst ? "IMG_1234-1.DNG" : "IMG_1234.DNG";
            EXPECT_EQ(test::readFile(out + "/" + cameraCopy), "camera raw");
            EXPECT_EQ(test::readFile(out + "/" + phoneCopy), "phone raw, longer");
            EXPECT_EQ(exiftoolRating(FileURL::sidecarURL(out + "/" + cameraCopy)), 5);
            // The "camera" marker shows the camera's own packet was kept and rated, not replaced
            // by the phone's.
            EXPECT_TRUE(
                test::readFile(FileURL::sidecarURL(out + "/" + cameraCopy)).contains("camera"));
            EXPECT_EQ(exiftoolRating(FileURL::sidecarURL(out + "/" + phoneCopy)), 2);
            // The phone's HEIF file keeps the base name of its RAW file.
            const QString phoneHeif = cameraFirst ? "IMG_1234-1.HEIC" : "IMG_1234.HEIC";
            EXPECT_EQ(test::readFile(out + "/" + phoneHeif), "phone heic");

            // Again, in the other order: everything is already there.
            for (const auto& job : {secondJob, firstJob}) {
                const auto again = runJob(job);
                EXPECT_EQ(again.copied, 0);
                EXPECT_EQ(again.skipped, job.size());
            }
            // Five files: CR3, its sidecar, DNG, its sidecar and HEIC. Hidden files are counted,
            // so a leftover temporary file would fail here.
            EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 5);
        }
    }
}

// The ratings exiftool finds in many sidecars, by file.
QHash<QString, int> exiftoolRatings(const QStringList& sidecars) {
    QProcess process;
    // One exiftool process reads every sidecar at once.
    process.start("exiftool", QStringList{"-j", "-n", "-XMP-xmp:Rating"} + sidecars);
    if (!process.waitForFinished(60'000)) {
        return {};
    }
    QHash<QString, int> ratings;
    for (const QJsonValue& file : QJsonDocument::fromJson(process.readAllStandardOutput()).array()) {
        const QJsonObject tags = file.toObject();
        if (tags.contains("Rating")) {
            // Keyed by SourceFile, which exiftool reports as the path it was given, so lookups by
            // the same strings match. Files without a Rating are left out.
            ratings.insert(tags.value("SourceFile").toString(), tags.value("Rating").toInt());
        }
    }
    return ratings;
}

// Plans two jobs into one folder before either copies anything (two windows, or two
// instances), then runs them one after the other or both at once.
std::pair<CopyService::Report, CopyService::Report> runOverlapping(
    const QList<PhotoItem>& first, const QList<PhotoItem>& second, const QString& out,
    const QHash<QString, Rating>& ratings, bool atOnce) {
    const CopyService service;
    // Both jobs are planned before either copies, so both plans see the same folder state.
    const auto firstPlans = service.planNow(first, out, std::nullopt, false, std::nullopt);
    const auto secondPlans = service.planNow(second, out, std::nullopt, false, std::nullopt);
    auto firstJob = service.copy(firstPlans, out, ratings, {});
    if (!atOnce) {
        // Without this wait, the two copy jobs run at the same time.
        firstJob.waitForFinished();
    }
    auto secondJob = service.copy(secondPlans, out, ratings, {});
    return {firstJob.result(), secondJob.result()};
}

void expectNoFailures(const CopyService::Report& report) {
    for (const auto& failure : report.failures) {
        // Each failure becomes its own test failure with its reason, rather than just a count.
        ADD_FAILURE() << failure.fileName.toStdString() << ": " << failure.reason.toStdString();
    }
}

// A camera's IMG_k.CR3 and a phone's IMG_k.DNG, copied by two jobs that were both planned
// before either ran: whichever copies first, and whether or not the phone's photos bring
// sidecars, no two photos share a base name, each RAW file ends with a sidecar of its own
// holding its own rating once the phone's photos are rated and copied again, the phone's
// HEIF file keeps its RAW file's base name, and nothing fails.
TEST(CopySidecars, OverlappingJobsNeverShareASidecar) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) {
        GTEST_SKIP() << "exiftool is needed to read the sidecars back";
    }
    // Each shot gives a camera CR3 with a sidecar, plus a phone DNG and HEIC with the same base
    // name.
    constexpr int shots = 24;
    for (const bool atOnce : {false, true}) {
        for (const bool phoneRatedAtFirst : {true, false}) {
            SCOPED_TRACE(atOnce ? "at once" : "one after the other");
            SCOPED_TRACE(phoneRatedAtFirst ? "phone rated" : "phone unrated");
            QTemporaryDir root;
            const QString out = root.filePath("out");
            QList<PhotoItem> camera;
            QList<PhotoItem> phone;
            QHash<QString, Rating> ratings;
            // Phone ratings are kept apart, so they can join the shared hash before the first run
            // or only before the rerun.
            QHash<QString, Rating> phoneRatings;
            for (int k = 0; k < shots; ++k) {
                const QString name = QString("IMG_%1").arg(k);
                const QString raw = root.filePath("camera/" + name + ".CR3");
                test::writeFile(raw, "camera raw " + name.toUtf8());
                test::writeFile(FileURL::sidecarURL(raw), packetRated(0, "camera"));
                camera.append({raw, QFileInfo(raw).size(), std::nullopt});
                ratings.insert(FileURL::sidecarURL(raw), *Rating::fromRawValue(5));
                const QString dng = root.filePath("phone/" + name + ".DNG");
                const QString heif = root.filePath("phone/" + name + ".HEIC");
                test::writeFile(dng, "phone raw, longer " + name.toUtf8());
                test::writeFile(heif, "phone heif " + name.toUtf8());
                phone.append({dng, QFileInfo(dng).size(), std::nullopt});
                phone.append({heif, QFileInfo(heif).size(), std::nullopt});
                phoneRatings.insert(FileURL::sidecarURL(dng), *Rating::fromRawValue(2));
            }
            if (phoneRatedAtFirst) {
                ratings.insert(phoneRatings);
            }
            const auto [cameraReport, phoneReport] =
                runOverlapping(camera, phone, out, ratings, atOnce);
            expectNoFailures(cameraReport);
            expectNoFailures(phoneReport);
            EXPECT_EQ(cameraReport.copied, shots);
            // The phone job counts both its DNG and HEIC files, so 48 for 24 shots.
            EXPECT_EQ(phoneReport.copied, 2 * shots);

            // The phone's photos are rated (again), and copied again.
            ratings.insert(phoneRatings);
            const CopyService service;
            const auto again =
                service
                    .copy(service.planNow(phone, out, std::nullopt, false, std::nullopt), out,
                          ratings, {})
                    .result();
            expectNoFailures(again);
            EXPECT_EQ(again.skipped, 2 * shots);

            QStringList sidecars;
            QHash<QString, QString> rawOfBase;
            // CR3 and DNG base names must not repeat; for example, IMG_3.CR3 and a renamed
            // IMG_3-1.DNG.
            for (const QFileInfo& file : QDir(out).entryInfoList({"*.CR3", "*.DNG"}, QDir::Files)) {
                EXPECT_FALSE(rawOfBase.contains(file.completeBaseName()))
                    << "two photos named " << file.completeBaseName().toStdString();
                rawOfBase.insert(file.completeBaseName(), file.fileName());
                sidecars.append(FileURL::sidecarURL(file.filePath()));
            }
            // 24 camera and 24 phone RAW files, each under its own base name.
            ASSERT_EQ(rawOfBase.size(), 2 * shots);
            const QHash<QString, int> found = exiftoolRatings(sidecars);
            for (const QString& sidecar : sidecars) {
                SCOPED_TRACE(sidecar.toStdString());
                // A sidecar shares its RAW file's base name; for example, IMG_3-1.xmp belongs to
                // IMG_3-1.DNG.
                const QString base = QFileInfo(sidecar).completeBaseName();
                const QString raw = out + "/" + rawOfBase[base];
                if (raw.endsWith(".CR3")) {
                    // -1 marks a sidecar where exiftool found no rating.
                    EXPECT_EQ(found.value(sidecar, -1), 5);
                    EXPECT_TRUE(test::readFile(sidecar).contains("camera"));
                } else {
                    EXPECT_EQ(found.value(sidecar, -1), 2);
                    // Stripping the "phone raw, longer " prefix leaves the shot's original name,
                    // such as IMG_3. The HEIC under the DNG's possibly renamed base must hold that
                    // same shot's bytes.
                    const QByteArray photo =
                        test::readFile(raw).mid(QByteArray("phone raw, longer ").size());
                    EXPECT_EQ(test::readFile(out + "/" + base + ".HEIC"), "phone heif " + photo);
                }
            }
        }
    }
}

// Two jobs copying the same card into one folder at once: every file lands once, and
// finding the other job's copy, or its sidecar, already there is no failure.
TEST(CopySidecars, TheSameCardCopiedTwiceAtOnceFailsNothing) {
    constexpr int shots = 40;
    QTemporaryDir root;
    const QString out = root.filePath("out");
    QList<PhotoItem> card;
    QHash<QString, Rating> ratings;
    for (int k = 0; k < shots; ++k) {
        const QString raw = root.filePath(QString("card/IMG_%1.CR3").arg(k));
        const QString jpeg = root.filePath(QString("card/IMG_%1.JPG").arg(k));
        // A 64 KiB RAW and a 16 KiB JPEG per shot, each filled with a letter chosen by k.
        test::writeFile(raw, QByteArray(64 << 10, char('a' + k % 26)));
        test::writeFile(jpeg, QByteArray(16 << 10, char('A' + k % 26)));
        test::writeFile(FileURL::sidecarURL(raw), packetRated(0, "card"));
        card.append({raw, 64 << 10, std::nullopt});
        card.append({jpeg, 16 << 10, std::nullopt});
        ratings.insert(FileURL::sidecarURL(raw), *Rating::fromRawValue(3));
    }
    // The same list twice, both planned on an empty folder and run at once.
    const auto [first, second] = runOverlapping(card, card, out, ratings, true);
    expectNoFailures(first);
    expectNoFailures(second);
    // 40 shots × (CR3, JPG, sidecar) = 120 entries.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3 * shots)
        << "no second copy under another name, no temporary file left";
    for (int k = 0; k < shots; ++k) {
        EXPECT_EQ(ratingIn(out + QString("/IMG_%1.xmp").arg(k)), Rating::fromRawValue(3)) << k;
    }
}

// Remembers every event it is given.
class RecordingClient : public AnalyticsClient {
public:
    void initialize(const QString&) override {}
    void track(const QString& name, const QVariantMap& properties) override {
        // The mutex guards events; the test takes the same mutex before reading them.
        std::lock_guard lock(mutex);
        events.append({name, properties});
    }
    std::mutex mutex;
    QList<std::pair<QString, QVariantMap>> events;
};

TEST(CopyUsageEvent, CountsCopiesWhileTheUserAllowsIt) {
    auto client = std::make_shared<RecordingClient>();
    // The client must be shared and analytics enabled before start(), and both must be in place
    // before any copy sends its event.
    AnalyticsClient::setShared(client);
    UserDefaults::standard().setValue(Analytics::enabledKey, true);
    Analytics::start();

    QTemporaryDir root;
    test::writeFile(root.filePath("card/IMG_1.JPG"), "jpeg");
    CopyService::Plan copy;
    copy.source = root.filePath("card/IMG_1.JPG");
    copy.destination = root.filePath("out/IMG_1.JPG");
    copy.size = 4;
    // A render plan whose source does not exist.
    CopyService::Plan render;
    render.source = root.filePath("card/missing.JPG");
    render.destination = root.filePath("out/missing.jpg");
    render.action = CopyService::Plan::Action::render;
    QDir().mkpath(root.filePath("out"));
    const CopyService service;
    // An empty job while analytics is on is expected to send count 0 and with_preset false.
    service.copy({}, root.filePath("out"), {}, {}).waitForFinished();
    // With one copy plan and one render plan, the expected event is count 1 and with_preset true.
    service.copy({copy, render}, root.filePath("out"), {}, {}).waitForFinished();
    UserDefaults::standard().setValue(Analytics::enabledKey, false);
    // Sent after analytics is turned off, so it must add no event; that leaves two in all.
    service.copy({}, root.filePath("out"), {}, {}).waitForFinished();
    // Removes the setting and the shared client so that later tests start without them.
    UserDefaults::standard().remove(Analytics::enabledKey);
    AnalyticsClient::setShared(nullptr);

    std::lock_guard lock(client->mutex);
    ASSERT_EQ(client->events.size(), 2);
    EXPECT_EQ(client->events[0].first, "photos_copied");
    EXPECT_EQ(client->events[0].second,
              QVariantMap({{"count", qint64(0)}, {"with_preset", false}}));
    EXPECT_EQ(client->events[1].second,
              QVariantMap({{"count", qint64(1)}, {"with_preset", true}}));
}

}  // namespace
}  // namespace sorvela
