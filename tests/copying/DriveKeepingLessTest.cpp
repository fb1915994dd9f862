// Copy and export jobs onto a drive that answers writes and syncs as done but keeps less
// than it was given, as fake-capacity cards and some failing drives do: the report calls a
// file copied or exported only when the drive gives its bytes back.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "models/FileURL.h"
#include "platform/AtomicFileWriter.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "support/FailingVolume.h"
#include "support/FakeCapacityDrive.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// What the tests need of either kind of drive.
class Drive {
public:
    virtual ~Drive() = default;
    virtual bool isMounted() const = 0;
    virtual QString skipReason() const = 0;
    virtual QString filePath(const QString& relative) const = 0;
    // Afterwards, reads give what the drive kept.
    virtual bool remount() = 0;
};

template <typename Volume>
class DriveOf : public Drive {
public:
    template <typename... Arguments>
    explicit DriveOf(Arguments&&... arguments) : volume_(std::forward<Arguments>(arguments)...) {}
    bool isMounted() const override { return volume_.isMounted(); }
    QString skipReason() const override { return volume_.skipReason(); }
    QString filePath(const QString& relative) const override { return volume_.filePath(relative); }
    bool remount() override { return volume_.remount(); }

private:
    Volume volume_;
};

const QString notKept = QStringLiteral("the drive didn't keep what was written to it");

QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

QByteArray sidecarText(int n) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- shot " + QByteArray::number(n) +
           " --></x:xmpmeta>\n" + QByteArray(1500, ' ');
}

// Whether every file in `folder` is one of `expected` (by name) with its bytes, and no
// temporary file is left.
void expectOnlyWholeFiles(const QString& folder, const QHash<QString, QByteArray>& expected) {
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_FALSE(AtomicFileWriter::isTemporaryName(entry)) << "a temporary file was left";
        const auto bytes = expected.constFind(entry);
        if (bytes == expected.constEnd()) {
            continue;
        }
        EXPECT_TRUE(test::readFile(folder + u'/' + entry) == *bytes)
            << "stands under its name, but the drive holds other bytes";
    }
}

TEST(DriveKeepingLessTest, OnlyCopiesTheDriveGivesBackCountAsCopied) {
    struct Case {
        const char* title;
        std::function<std::unique_ptr<Drive>()> drive;
        int files;
        qint64 fileSize;
        // Every fifth file's size: large files are copied another way.
        qint64 largeFileSize;
    };
    const Case cases[] = {
        {"a drive that keeps zeros past its capacity",
         [] {
             return std::make_unique<DriveOf<test::FakeCapacityDrive>>(QStringList{"100CANON"},
                                                                       (3 << 20) + 50'000);
         },
         20, 128 << 10, 3 << 19},
        {"a device that acknowledges a write it stored in part",
         [] {
             return std::make_unique<DriveOf<test::FailingVolume>>(
                 QStringList{"100CANON"}, 6 << 20, 64 << 20,
                 test::FailingVolume::ShortWrites::acknowledged);
         },
         // Where the room ends decides which file loses its tail unannounced: a file
         // whose data ends in the request that crosses it. Files of a few requests each
         // make that likely.
         24, 512 << 10, 512 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto drive = c.drive();
        SORVELA_REQUIRE_MOUNT(*drive);

        // Every third shot is a RAW file with its sidecar, which must be kept as well.
        QTemporaryDir card;
        QList<CopyService::Plan> plans;
        QHash<QString, QByteArray> expected;
        for (int i = 0; i < c.files; ++i) {
            const bool raw = i % 3 == 0;
            const QString base = QStringLiteral("IMG_%1").arg(i, 4, 10, QChar(u'0'));
            const QString name = base + (raw ? ".CR3" : ".JPG");
            CopyService::Plan plan;
            plan.source = card.filePath(name);
            plan.destination = drive->filePath("100CANON/" + name);
            plan.size = i % 5 == 1 ? c.largeFileSize : c.fileSize;
            plan.isRaw = raw;
            test::writeFile(plan.source, randomBytes(plan.size));
            expected.insert(name, test::readFile(plan.source));
            if (raw) {
                plan.sourceSidecar = card.filePath(base + ".xmp");
                test::writeFile(*plan.sourceSidecar, sidecarText(i));
                expected.insert(base + ".xmp", sidecarText(i));
            }
            plans.append(plan);
        }

        const auto report = CopyService().copy(plans, card.path(), {}, {}).result();
        ASSERT_TRUE(drive->remount());

        QHash<QString, QString> failures;
        for (const auto& failure : report.failures) {
            EXPECT_FALSE(failures.contains(failure.fileName)) << failure.fileName.toStdString();
            failures.insert(failure.fileName, failure.reason);
        }
        EXPECT_EQ(report.copied + report.failures.size(), plans.size()) << "counted once each";
        EXPECT_GT(report.copied, 0) << "the drive kept nothing";
        bool anyNotKept = false;
        for (const auto& plan : plans) {
            const QString name = FileURL::fileName(plan.source).toString();
            SCOPED_TRACE(name.toStdString());
            const auto failure = failures.constFind(name);
            if (failure == failures.constEnd()) {
                EXPECT_TRUE(test::readFile(plan.destination) == test::readFile(plan.source))
                    << "called copied, but the drive holds other bytes";
                if (plan.sourceSidecar) {
                    EXPECT_TRUE(test::readFile(FileURL::sidecarURL(plan.destination)) ==
                                test::readFile(*plan.sourceSidecar))
                        << "called copied, but the drive holds another sidecar";
                }
                continue;
            }
            // The reason names the file, or the sidecar that was not kept.
            const QString sidecar = FileURL::fileName(FileURL::sidecarURL(plan.source)).toString();
            EXPECT_TRUE(failure->contains(u'\u201C' + name + u'\u201D') ||
                        (plan.isRaw && failure->contains(u'\u201C' + sidecar + u'\u201D')))
                << failure->toStdString();
            anyNotKept = anyNotKept || failure->contains(notKept);
        }
        EXPECT_TRUE(anyNotKept) << "the drive kept every byte";
        expectOnlyWholeFiles(drive->filePath("100CANON"), expected);
    }
}

TEST(DriveKeepingLessTest, OnlyExportsTheDriveGivesBackCountAsExported) {
    test::FakeCapacityDrive drive({"Exports"}, 600'000);
    SORVELA_REQUIRE_MOUNT(drive);

    // Noise compresses badly: each export is a few hundred kilobytes.
    QTemporaryDir originals;
    QList<PhotoItem> items;
    for (int i = 0; i < 6; ++i) {
        QImage image(480, 320, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)),
                                                  image.width());
        }
        const QString path = originals.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        ASSERT_TRUE(image.save(path, "JPEG", 95));
        items.append({path, QFileInfo(path).size(), std::nullopt});
    }
    ExportSettings settings;
    settings.format = ExportSettings::Format::jpeg;
    settings.quality = 0.95;
    const CopyService service;
    auto exportInto = [&](const QString& folder) {
        const auto plans =
            service.planNow(items, folder, std::nullopt, false, CopyService::Export{{}, settings});
        return service.copy(plans, folder, {}, {}).result();
    };
    // The same exports onto a sound disk: the bytes each should hold.
    QTemporaryDir sound;
    const auto reference = exportInto(sound.path());
    ASSERT_EQ(reference.exported.size(), items.size())
        << (reference.failures.isEmpty() ? std::string("nothing planned")
                                         : reference.failures.first().reason.toStdString());

    const auto report = exportInto(drive.filePath("Exports"));
    ASSERT_TRUE(drive.remount());

    EXPECT_GT(report.copied, 0) << "the drive kept nothing";
    EXPECT_FALSE(report.failures.isEmpty()) << "the drive kept every byte";
    EXPECT_EQ(report.copied + report.failures.size(), items.size());
    EXPECT_EQ(report.exported.size(), report.copied);
    QHash<QString, QByteArray> expected;
    for (const QString& export_ : reference.exported) {
        expected.insert(QFileInfo(export_).fileName(), test::readFile(export_));
    }
    for (const QString& exported : report.exported) {
        const QString name = QFileInfo(exported).fileName();
        EXPECT_TRUE(test::readFile(exported) == expected.value(name))
            << "called exported, but the drive holds other bytes: " << name.toStdString();
    }
    for (const auto& failure : report.failures) {
        const QString exportName = FileURL::baseName(failure.fileName) + ".jpg";
        EXPECT_TRUE(failure.reason.contains(notKept) &&
                    failure.reason.contains(u'\u201C' + exportName + u'\u201D'))
            << failure.reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(drive.filePath("Exports/" + exportName)))
            << "failed, yet under its name";
    }
    expectOnlyWholeFiles(drive.filePath("Exports"), expected);
}

// Files another program put on the drive (a file manager's copy: `cp`, then `sync`) read
// back from memory whole, whatever the drive kept. A photo counts as already there only
// when the drive gives it back; one it doesn't is copied again, and fails as any copy onto
// a drive that keeps nothing more does.
TEST(DriveKeepingLessTest, OnlyFilesTheDriveGivesBackCountAsAlreadyThere) {
    constexpr int files = 12;
    // Whole pages, which the page cache keeps across opens; the drive keeps five of them.
    constexpr qint64 fileSize = 64 * 4096;
    test::FakeCapacityDrive drive({"100CANON"}, 5 * fileSize + 100'000,
                                  test::FakeCapacityDrive::Reads::cached);
    SORVELA_REQUIRE_MOUNT(drive);

    QTemporaryDir card;
    QList<PhotoItem> items;
    QStringList names;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        test::writeFile(card.filePath(name), randomBytes(fileSize));
        items.append({card.filePath(name), fileSize, std::nullopt});
        names.append(card.filePath(name));
    }
    const QString folder = drive.filePath("100CANON");
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), names + QStringList{folder}), 0);
    ::sync();
    for (const PhotoItem& item : items) {
        ASSERT_TRUE(test::readFile(folder + u'/' + FileURL::fileName(item.url).toString()) ==
                    test::readFile(item.url))
            << "the drive's losses show through memory: nothing to tell apart";
    }

    const CopyService service;
    const auto plans = service.planNow(items, folder, card.path(), false, std::nullopt);
    const auto report = service.copy(plans, folder, {}, {}).result();
    ASSERT_TRUE(drive.remount());

    qint64 alreadyThere = 0;
    for (const auto& plan : plans) {
        SCOPED_TRACE(plan.destination.toStdString());
        if (plan.action == CopyService::Plan::Action::skipExisting) {
            ++alreadyThere;
            EXPECT_TRUE(test::readFile(plan.destination) == test::readFile(plan.source))
                << "counted already there, but the drive holds other bytes";
        }
    }
    EXPECT_GT(alreadyThere, 0) << "the drive kept nothing";
    EXPECT_LT(alreadyThere, files) << "the drive kept every file";
    EXPECT_EQ(report.skipped, alreadyThere);
    // The others were copied again beside what the drive lost, onto a full drive.
    EXPECT_EQ(report.copied, 0);
    ASSERT_EQ(report.failures.size(), files - alreadyThere);
    for (const auto& failure : report.failures) {
        EXPECT_TRUE(failure.reason.contains(notKept)) << failure.reason.toStdString();
    }
}

// A card or reader that fails can give other bytes each time a file is read. The copy
// holds what was read once; the read-back must not blame the drive it went to for what
// the card did.
TEST(DriveKeepingLessTest, ASourceThatReadsDifferentlyIsNotBlamedOnTheDrive) {
    struct Case {
        const char* title;
        // Else on a disk of its own.
        bool destinationOnTheCard;
    };
    const Case cases[] = {
        // The bytes pass through the job: the copy is hashed as it is written, from the
        // card's one read.
        {"copied between two drives", false},
        // The kernel copies within one file system, and the job hashes the source after it.
        {"copied within the card's own file system", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test::FakeCapacityDrive card({"DCIM", "Copies"}, qint64(1) << 40,
                                     test::FakeCapacityDrive::Reads::changing);
        SORVELA_REQUIRE_MOUNT(card);
        QTemporaryDir disk;
        const QString folder = c.destinationOnTheCard ? card.filePath("Copies") : disk.path();

        // Large enough to be copied in the kernel where it can be.
        const QByteArray photo = randomBytes(3 << 20);
        CopyService::Plan plan;
        plan.source = card.filePath("DCIM/IMG_0001.JPG");
        plan.destination = folder + "/IMG_0001.JPG";
        plan.size = photo.size();
        test::writeFile(plan.source, photo);

        const auto report = CopyService().copy({plan}, folder, {}, {}).result();

        if (!c.destinationOnTheCard) {
            EXPECT_TRUE(report.failures.isEmpty()) << report.failures.first().reason.toStdString();
            EXPECT_EQ(report.copied, 1);
            EXPECT_TRUE(test::readFile(plan.destination) == photo)
                << "the copy holds other bytes than the card gave the first time";
            continue;
        }
        // Which read of the card was right cannot be told: the file fails, naming it.
        ASSERT_EQ(report.failures.size(), 1);
        const QString& reason = report.failures.first().reason;
        EXPECT_TRUE(reason.contains(u"\u201CIMG_0001.JPG\u201D") &&
                    reason.contains(QStringLiteral("each time it was read")) &&
                    !reason.contains(notKept))
            << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(plan.destination));
    }
}

// A copy job also writes the shot's rating into a sidecar already at the destination. On a
// drive with no room left, the new sidecar is not kept: the file fails, and the sidecar
// that stood there must still be there as it was.
TEST(DriveKeepingLessTest, ARatingTheDriveDidNotKeepLeavesTheSidecarThereAsItWas) {
    struct Case {
        const char* title;
        CopyService::Plan::Action action;
        // Else only its sidecar is there, left by a job killed before it named the photo.
        bool photoAtDestination;
    };
    const Case cases[] = {
        {"a photo skipped as already there", CopyService::Plan::Action::skipExisting, true},
        {"a photo copied beside its own sidecar", CopyService::Plan::Action::copy, false},
    };
    const Rating rating = *Rating::fromRawValue(4);
    const QByteArray photo = randomBytes(100'000);
    const QByteArray sidecar = XMPService::emptyPacket();
    const qint64 ratedSize = XMPService::ratedPacket(sidecar, rating)->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Room for what stands there and for what the job writes before the rating (a copy
        // stages the photo and its rated sidecar); none for the rated sidecar itself.
        const qint64 capacity =
            sidecar.size() + photo.size() + (c.photoAtDestination ? 0 : ratedSize);
        test::FakeCapacityDrive drive({"100CANON"}, capacity);
        SORVELA_REQUIRE_MOUNT(drive);

        QTemporaryDir card;
        CopyService::Plan plan;
        plan.source = card.filePath("IMG_0001.CR3");
        plan.sourceSidecar = card.filePath("IMG_0001.xmp");
        plan.destination = drive.filePath("100CANON/IMG_0001.CR3");
        plan.size = photo.size();
        plan.isRaw = true;
        plan.action = c.action;
        test::writeFile(plan.source, photo);
        test::writeFile(*plan.sourceSidecar, sidecar);
        if (c.photoAtDestination) {
            test::writeFile(plan.destination, photo);
        }
        test::writeFile(drive.filePath("100CANON/IMG_0001.xmp"), sidecar);

        const auto report =
            CopyService().copy({plan}, card.path(), {{*plan.sourceSidecar, rating}}, {}).result();
        ASSERT_TRUE(drive.remount());

        ASSERT_EQ(report.failures.size(), 1) << "reported done, though the drive kept zeros";
        EXPECT_EQ(report.failures.first().fileName, "IMG_0001.CR3");
        const QString& reason = report.failures.first().reason;
        EXPECT_TRUE(reason.contains(notKept) && reason.contains(u"\u201CIMG_0001.xmp\u201D"))
            << reason.toStdString();
        EXPECT_TRUE(test::readFile(drive.filePath("100CANON/IMG_0001.xmp")) == sidecar)
            << "the sidecar that stood there was replaced";
        expectOnlyWholeFiles(drive.filePath("100CANON"), {{"IMG_0001.CR3", photo}});
    }
}

// ramfs refuses direct reads and keeps every page in memory, where the files are: the
// read-back must not take that for a drive that lost them.
TEST(DriveKeepingLessTest, AFileSystemThatKeepsItsPagesIsReadBackAsItComes) {
    if (!test::isRoot()) {
        GTEST_SKIP() << "mounting ramfs needs root";
    }
    QTemporaryDir mountPoint;
    if (::mount("sorvela-test-ramfs", QFile::encodeName(mountPoint.path()).constData(), "ramfs", 0,
                nullptr) != 0) {
        GTEST_SKIP() << "cannot mount ramfs";
    }
    struct Unmount {
        QString path;
        ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mountPoint.path()};

    QTemporaryDir card;
    QList<CopyService::Plan> plans;
    for (const QString name : {"IMG_0001.CR3", "IMG_0002.JPG"}) {
        CopyService::Plan plan;
        plan.source = card.filePath(name);
        plan.destination = mountPoint.filePath(name);
        plan.size = 300'000;
        plan.isRaw = name.endsWith(".CR3");
        test::writeFile(plan.source, randomBytes(plan.size));
        if (plan.isRaw) {
            plan.sourceSidecar = card.filePath("IMG_0001.xmp");
            test::writeFile(*plan.sourceSidecar, sidecarText(1));
        }
        plans.append(plan);
    }

    const auto report = CopyService().copy(plans, mountPoint.path(), {}, {}).result();

    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.first().reason.toStdString();
    EXPECT_EQ(report.copied, plans.size());
    for (const auto& plan : plans) {
        EXPECT_TRUE(test::readFile(plan.destination) == test::readFile(plan.source));
    }
    EXPECT_TRUE(test::readFile(mountPoint.filePath("IMG_0001.xmp")) == sidecarText(1));
}

}  // namespace
}  // namespace sorvela
