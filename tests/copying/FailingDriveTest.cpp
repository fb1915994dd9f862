// Copy jobs onto a drive whose device fails writes at write-back: the report calls a file
// copied only when the device holds it.

#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFileWriter.h"
#include "services/CopyService.h"
#include "support/FailingVolume.h"
#include "support/TemporaryMount.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

// One destination folder on the failing volume: its name, and how many files of fileSize bytes go
// into it.
struct Folder {
    const char* name;
    int files;
    qint64 fileSize;
};

struct Case {
    const char* title;
    QList<Folder> folders;
    // What the device takes before its writes fail.
    qint64 room;
};

// Fills whole 32-bit words only, so sizes should be multiples of four, as all used here are;
// random content means a destination holding any other data fails the byte comparison with its
// source.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

TEST(FailingDriveTest, OnlyFilesTheDeviceHoldsCountAsCopied) {
    // Batches are cut at 64 files: the last folder spans two.
    const Case cases[] = {
        {"two date folders",
         {{"2024-05-09", 16, 512 << 10}, {"2024-05-10", 16, 512 << 10}},
         6 << 20},
        {"one folder of two batches", {{"100CANON", 110, 128 << 10}}, 6 << 20},
    };
    // With 6 MiB of room, 32 files of 512 KiB (16 MiB) and 110 files of 128 KiB (13.75 MiB) both
    // overrun the device, so each case has both copies that succeed and copies that fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QStringList folderNames;
        for (const Folder& folder : c.folders) {
            folderNames.append(folder.name);
        }
        test::FailingVolume volume(folderNames, c.room);
        SORVELA_REQUIRE_MOUNT(volume);

        QTemporaryDir card;
        QList<CopyService::Plan> plans;
        for (const Folder& folder : c.folders) {
            for (int i = 0; i < folder.files; ++i) {
                // Numbered by plans.size() across all folders, so every file name is unique;
                // failures are keyed by name below.
                const QString name =
                    QStringLiteral("IMG_%1.JPG").arg(plans.size(), 4, 10, QChar(u'0'));
                CopyService::Plan plan;
                plan.source = card.filePath(name);
                plan.destination = volume.filePath(QString::fromLatin1(folder.name) + u'/' + name);
                plan.size = folder.fileSize;
                test::writeFile(plan.source, randomBytes(plan.size));
                plans.append(plan);
            }
        }

        const auto report = CopyService().copy(plans, volume.path(), {}, {}).result();
        // Remounting makes the checks below read what the volume holds after the copy, not what
        // was handed to it during the copy.
        ASSERT_TRUE(volume.remount());

        // A second failure under one name would mean one file was counted twice.
        QHash<QString, QString> failures;
        for (const auto& failure : report.failures) {
            EXPECT_FALSE(failures.contains(failure.fileName))
                << "failed twice: " << failure.fileName.toStdString();
            failures.insert(failure.fileName, failure.reason);
        }
        // Each plan ends up either copied or failed, never both and never neither.
        EXPECT_EQ(report.copied + report.failures.size(), plans.size()) << "counted once each";
        EXPECT_EQ(report.copied, plans.size() - failures.size());
        EXPECT_GT(report.copied, 0) << "the device took nothing";
        EXPECT_FALSE(failures.isEmpty()) << "the device failed no write";
        // A failure reason must name its file and carry the system's text for a full device or an
        // I/O error, as strerror gives it in the local encoding.
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        const QString ioError = QString::fromLocal8Bit(std::strerror(EIO));
        for (const auto& plan : plans) {
            const QString name = QFileInfo(plan.source).fileName();
            SCOPED_TRACE(name.toStdString());
            if (const auto failure = failures.constFind(name); failure != failures.constEnd()) {
                EXPECT_TRUE(failure->contains(name) &&
                            (failure->contains(noSpace) || failure->contains(ioError)))
                    << failure->toStdString();
                // A failed file must leave nothing under its destination name.
                EXPECT_FALSE(QFileInfo::exists(plan.destination)) << "failed, yet under its name";
            } else {
                EXPECT_TRUE(test::readFile(plan.destination) == test::readFile(plan.source))
                    << "called copied, but the device holds other bytes";
            }
        }
        // No temporary file, as AtomicFileWriter names them, may be left in any folder, hidden
        // entries included.
        for (const QString& folder : folderNames) {
            for (const QString& entry :
                 QDir(volume.filePath(folder)).entryList(QDir::Files | QDir::Hidden)) {
                EXPECT_FALSE(AtomicFileWriter::isTemporaryName(entry)) << entry.toStdString();
            }
        }
    }
}

// Names reach the device a sync after they are made: the report must still wait for the
// last batch's names.
TEST(FailingDriveTest, EveryFileTheReportCallsCopiedOutlivesAPowerCutRightAfterIt) {
    // 16 MiB of room holds all 150 files of 16 KiB (about 2.34 MiB), so no write should fail here.
    test::FailingVolume volume({"100CANON"}, 16 << 20);
    SORVELA_REQUIRE_MOUNT(volume);

    QTemporaryDir card;
    QList<CopyService::Plan> plans;
    // Three batches, the last one short.
    for (int i = 0; i < 150; ++i) {
        // With batches of 64, the 150 files split into 64, 64 and 22.
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        CopyService::Plan plan;
        plan.source = card.filePath(name);
        plan.destination = volume.filePath("100CANON/" + name);
        plan.size = 16 << 10;
        test::writeFile(plan.source, randomBytes(plan.size));
        plans.append(plan);
    }

    const auto report = CopyService().copy(plans, volume.path(), {}, {}).result();
    // The snapshot is what the device holds right after copy returned, so every file the report
    // counts must be in it with its bytes.
    ASSERT_TRUE(volume.mountSnapshot());

    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(report.copied, plans.size());
    for (const auto& plan : plans) {
        const QString copy = volume.snapshotPath() + "/100CANON/" + QFileInfo(plan.source).fileName();
        EXPECT_TRUE(test::readFile(copy) == test::readFile(plan.source))
            << "called copied, but lost with the power: " << copy.toStdString();
    }
}

}  // namespace
}  // namespace sorvela
