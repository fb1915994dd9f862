// Files and sidecars already at a copy's destination: a job counts a shot as there only
// when it is there, on the drive, when the job reaches it.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "models/FileURL.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "support/FailingVolume.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

constexpr int shots = 8;
constexpr qint64 photoSize = 192 << 10;
const Rating rating = *Rating::fromRawValue(3);

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

// A sidecar that says where it came from.
QByteArray sidecarLabelled(const QByteArray& label) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"" +
           label + "\"/></rdf:RDF></x:xmpmeta>\n";
}

// The reasons of a job's failures, by file name.
QHash<QString, QString> reasonsByFile(const CopyService::Report& report) {
    QHash<QString, QString> reasons;
    for (const auto& failure : report.failures) {
        reasons.insert(failure.fileName, failure.reason);
    }
    return reasons;
}

// Writes `files` (bytes by name) into `folder` as another program does, and syncs them: the
// whole system, or each file on its own, which takes any report of a failure to store it.
void putThere(const QHash<QString, QByteArray>& files, const QString& folder, bool eachFile) {
    QStringList written;
    for (auto file = files.begin(); file != files.end(); ++file) {
        written.append(folder + u'/' + file.key());
        test::writeFile(written.last(), file.value());
    }
    if (eachFile) {
        // Fails where the drive did, and takes its report.
        QProcess::execute(QStringLiteral("sync"), written);
    } else {
        ::sync();
    }
    for (auto file = files.begin(); file != files.end(); ++file) {
        ASSERT_TRUE(test::readFile(folder + u'/' + file.key()) == file.value())
            << "the drive's losses show through memory: nothing to tell apart";
    }
}

// Sidecars that another program put at a copy's destination (a file manager's copy, then
// `sync`) read whole from memory even when the drive never kept them. Every RAW shot a job
// counts copied or already there has its photo and its sidecar whole once the drive is
// attached again, and a shot whose sidecar is lost fails, naming it.
TEST(AlreadyThereTest, EveryShotCountedHasItsPhotoAndSidecarOnTheDrive) {
    // The sidecars at the destination.
    enum class Sidecars {
        // The card's, put there once the drive had run out of room, each synced on its
        // own: the sync took the drive's report, and the drive gives back other bytes
        // without a word, as a fake card does.
        lostWithoutAWord,
        // The same, synced with the whole system: the drive's report waits for whoever
        // reads them from it next.
        lostAndReportedOnReading,
        // The same, of shots that have none on the card: nothing can take their place.
        lostAndNotOnTheCard,
        // Another version, put there while the drive had room.
        anotherVersionKept,
    };
    struct Case {
        const char* title;
        // The card's photos were put there while the drive had room.
        bool photosThere;
        Sidecars sidecars;
        // Else the drive has no room left when the job runs either.
        bool roomForTheJob;
        // Expected:
        int copied;
        int skipped;
    };
    const Case cases[] = {
        {"sidecars the drive never kept, beside photos already there", true,
         Sidecars::lostWithoutAWord, true, 0, shots},
        {"the same, the drive's failure still to be reported", true,
         Sidecars::lostAndReportedOnReading, true, 0, shots},
        {"the same, and no room left", true, Sidecars::lostWithoutAWord, false, 0, 0},
        {"the same, not on the card", true, Sidecars::lostAndNotOnTheCard, true, 0, 0},
        {"sidecars the drive never kept, standing alone", false, Sidecars::lostWithoutAWord, true,
         shots, 0},
        {"sidecars of another version the drive kept, beside photos already there", true,
         Sidecars::anotherVersionKept, true, 0, shots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::FailingVolume volume({"100CANON"}, 8 << 20, 32 << 20);
        SORVELA_REQUIRE_MOUNT(volume);
        const QString folder = volume.filePath("100CANON");

        // Every other shot is rated; the unrated ones' sidecars count as much.
        QTemporaryDir card;
        QList<PhotoItem> items;
        QHash<QString, Rating> ratings;
        QHash<QString, QByteArray> photos;
        // The sidecars put at the destination, and their labels.
        QHash<QString, QByteArray> sidecars;
        QHash<QString, QByteArray> labels;
        for (int i = 0; i < shots; ++i) {
            const QString name = QStringLiteral("IMG_%1").arg(i, 4, 10, QChar(u'0'));
            photos.insert(name + ".CR3", randomBytes(photoSize));
            test::writeFile(card.filePath(name + ".CR3"), photos[name + ".CR3"]);
            items.append({card.filePath(name + ".CR3"), photoSize, std::nullopt});
            const QByteArray cards = "card " + name.toUtf8();
            const bool another = c.sidecars == Sidecars::anotherVersionKept ||
                                 c.sidecars == Sidecars::lostAndNotOnTheCard;
            labels.insert(name + ".xmp", another ? "another version of " + name.toUtf8() : cards);
            sidecars.insert(name + ".xmp", sidecarLabelled(labels[name + ".xmp"]));
            if (c.sidecars != Sidecars::lostAndNotOnTheCard) {
                test::writeFile(card.filePath(name + ".xmp"), sidecarLabelled(cards));
            }
            if (i % 2 == 0) {
                ratings.insert(card.filePath(name + ".xmp"), rating);
            }
        }
        if (c.photosThere) {
            ASSERT_NO_FATAL_FAILURE(putThere(photos, folder, false));
        }
        if (c.sidecars == Sidecars::anotherVersionKept) {
            ASSERT_NO_FATAL_FAILURE(putThere(sidecars, folder, false));
        }
        ASSERT_TRUE(volume.leaveRoom(0));
        if (c.sidecars != Sidecars::anotherVersionKept) {
            ASSERT_NO_FATAL_FAILURE(
                putThere(sidecars, folder, c.sidecars != Sidecars::lostAndReportedOnReading));
        }
        if (c.roomForTheJob) {
            ASSERT_TRUE(volume.leaveRoom(16 << 20));
        }

        const CopyService service;
        const auto plans = service.planNow(items, folder, card.path(), false, std::nullopt);
        const auto report = service.copy(plans, folder, ratings, {}).result();
        ASSERT_TRUE(volume.remount());

        EXPECT_EQ(report.copied, c.copied);
        EXPECT_EQ(report.skipped, c.skipped);
        EXPECT_EQ(report.copied + report.skipped + report.failures.size(), shots);
        const QHash<QString, QString> failures = reasonsByFile(report);
        for (const PhotoItem& item : items) {
            const QString name = FileURL::fileName(item.url).toString();
            const QString sidecarName = FileURL::fileName(FileURL::sidecarURL(name)).toString();
            SCOPED_TRACE(name.toStdString());
            if (const auto failure = failures.constFind(name); failure != failures.constEnd()) {
                EXPECT_TRUE(failure->contains(u'\u201C' + sidecarName + u'\u201D') &&
                            (c.sidecars != Sidecars::lostAndNotOnTheCard ||
                             failure->contains("the drive didn't keep")))
                    << failure->toStdString();
                continue;
            }
            EXPECT_TRUE(test::readFile(folder + u'/' + name) == photos[name])
                << "counted, but the drive holds other bytes of the photo";
            const QByteArray sidecar = test::readFile(folder + u'/' + sidecarName);
            if (ratings.contains(FileURL::sidecarURL(item.url))) {
                EXPECT_EQ(XMPService::rating(sidecar), rating) << sidecar.toStdString();
                EXPECT_TRUE(sidecar.contains(labels[sidecarName])) << sidecar.toStdString();
            } else {
                EXPECT_TRUE(sidecar == sidecars[sidecarName])
                    << "counted, but the drive holds another sidecar: " << sidecar.toStdString();
            }
        }
    }
}

// Waits until the file system's clock has moved past the change time of `path`, so that
// the next write gives it another one.
void waitForNextChangeTime(const QString& path) {
    struct stat facts {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &facts), 0);
    for (;;) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > facts.st_ctim.tv_sec ||
            (now.tv_sec == facts.st_ctim.tv_sec && now.tv_nsec > facts.st_ctim.tv_nsec)) {
            return;
        }
        ::usleep(1000);
    }
}

// Planning reads a file already there from its drive, but the job may reach it only later:
// one gone by then is copied, and one that is no longer that file, unwritten since, is
// judged again; a file that now differs from its photo is never counted as there.
TEST(AlreadyThereTest, AFileIsLookedAtAgainWhenTheJobReachesIt) {
    enum class After {
        leftAlone,
        removed,
        replacedByAnother,
        // Another file of the same size put under its name, as a program saves one.
        replacedBySameSize,
        // Other bytes of the same size written into it, its modification time set back.
        rewrittenInPlace,
        // Its own bytes written into it again.
        rewrittenAsItWas,
    };
    struct Case {
        QString name;
        After after;
        // Expected:
        const char* outcome;  // "copied", "skipped" or "failed"
    };
    const QList<Case> cases{
        {"IMG_1.JPG", After::leftAlone, "skipped"},
        {"IMG_2.JPG", After::removed, "copied"},
        // Its sidecar stays, and the photo is copied back beside it.
        {"IMG_3.CR3", After::removed, "copied"},
        // Not the file that was found there: the copy does not replace it.
        {"IMG_4.JPG", After::replacedByAnother, "failed"},
        {"IMG_5.JPG", After::replacedBySameSize, "failed"},
        {"IMG_6.JPG", After::rewrittenInPlace, "failed"},
        {"IMG_7.JPG", After::rewrittenAsItWas, "skipped"},
    };
    QTemporaryDir root;
    const QString card = root.filePath("card");
    const QString out = root.filePath("out");
    QList<PhotoItem> items;
    for (const Case& c : cases) {
        const QByteArray bytes = "photo " + c.name.toUtf8();
        test::writeFile(card + u'/' + c.name, bytes);
        test::writeFile(out + u'/' + c.name, bytes);
        items.append({card + u'/' + c.name, bytes.size(), std::nullopt});
    }
    const QByteArray sidecar = sidecarLabelled("card IMG_3");
    test::writeFile(card + "/IMG_3.xmp", sidecar);
    test::writeFile(out + "/IMG_3.xmp", sidecar);
    const CopyService service;
    const auto plans = service.planNow(items, out, card, false, std::nullopt);
    for (const auto& plan : plans) {
        ASSERT_EQ(plan.action, CopyService::Plan::Action::skipExisting)
            << plan.destination.toStdString();
    }
    // What stands at the destination when the job reaches each file.
    QHash<QString, QByteArray> standing;
    for (const Case& c : cases) {
        const QString path = out + u'/' + c.name;
        const QByteArray sameSize = QByteArray("other ") + c.name.toUtf8();
        switch (c.after) {
            case After::leftAlone:
                break;
            case After::removed:
                ASSERT_TRUE(QFile::remove(path));
                break;
            case After::replacedByAnother:
                ASSERT_TRUE(QFile::remove(path));
                test::writeFile(path, "another photo of another size");
                standing.insert(c.name, "another photo of another size");
                break;
            case After::replacedBySameSize:
                test::writeFile(path + ".new", sameSize);
                ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(),
                                   QFile::encodeName(path).constData()),
                          0);
                standing.insert(c.name, sameSize);
                break;
            case After::rewrittenInPlace: {
                struct stat before {};
                ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
                ASSERT_NO_FATAL_FAILURE(waitForNextChangeTime(path));
                test::writeFile(path, sameSize);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0),
                          0);
                standing.insert(c.name, sameSize);
                break;
            }
            case After::rewrittenAsItWas:
                test::writeFile(path, test::readFile(path));
                break;
        }
    }

    const auto report = service.copy(plans, out, {}, {}).result();

    const QHash<QString, QString> failures = reasonsByFile(report);
    int copied = 0;
    int skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString outcome = c.outcome;
        copied += outcome == "copied";
        skipped += outcome == "skipped";
        EXPECT_EQ(failures.contains(c.name), outcome == "failed");
        if (outcome == "failed") {
            EXPECT_TRUE(failures.value(c.name).contains(c.name))
                << failures.value(c.name).toStdString();
            EXPECT_EQ(test::readFile(out + u'/' + c.name), standing.value(c.name));
        } else {
            EXPECT_EQ(test::readFile(out + u'/' + c.name), test::readFile(card + u'/' + c.name));
        }
    }
    EXPECT_EQ(report.copied, copied);
    EXPECT_EQ(report.skipped, skipped);
    EXPECT_EQ(report.renamed, 0);
    EXPECT_EQ(test::readFile(out + "/IMG_3.xmp"), sidecar);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), cases.size() + 1)
        << "nothing copied beside a file under another name, no temporary file left";
}

}  // namespace
}  // namespace sorvela
