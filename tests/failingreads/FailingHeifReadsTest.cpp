// A card that fails under a reader of a HEIF file: from one read call on, every read of
// the file finds its end or fails with EIO. Each read of the photo then gives nothing
// (or, when what failed was not needed, what it gives without the fault), and the
// process lives on.
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ExportMetadataWriter.h"
#include "platform/ImageEncoder.h"
#include "platform/ImageProperties.h"
#include "support/ChildProcess.h"
#include "support/GeneratedHeif.h"
#include "support/ReadFaults.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

using test::ReadFaults::Fault;
using test::ReadFaults::Outcome;

QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// What a read gave, as a digest; empty when it gave nothing.
QByteArray digest(const std::optional<QImage>& image) {
    if (!image || image->isNull()) {
        return {};
    }
    const QImage pixels = image->convertToFormat(QImage::Format_ARGB32);
    return digest(QByteArray::number(pixels.width()) + 'x' + QByteArray::number(pixels.height()) +
                  QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                             qsizetype(pixels.sizeInBytes())));
}

// The reads the app makes of a photo, each with what it gives, reduced to a few bytes;
// empty when it gives nothing.
struct Read {
    const char* name;
    std::function<QByteArray(const QString& path)> result;
    // Whether a part of what it gives without the fault is right too.
    bool partAgrees = false;
};

const Read reads[] = {
    {"metadata",
     [](const QString& path) {
         const auto properties = ImageProperties::read(path, false);
         return properties ? QJsonDocument(QJsonObject::fromVariantMap(*properties))
                                 .toJson(QJsonDocument::Compact)
                           : QByteArray();
     },
     true},
    {"quick thumbnail",
     [](const QString& path) { return digest(ImageDecoder::embeddedThumbnail(path)); }},
    {"grid thumbnail",
     [](const QString& path) { return digest(ImageDecoder::decodeOriginal(path, 256)); }},
    {"full decode", [](const QString& path) { return digest(ImageDecoder::decodeOriginal(path)); }},
    {"export metadata",
     [](const QString& path) {
         const QByteArray exif =
             ExportMetadataWriter::build({path, QSize(512, 384), false, {}}).exif;
         return exif.isEmpty() ? QByteArray() : digest(exif);
     }},
};

// Whether the properties `got` are among those `expected` (both as JSON objects): the
// metadata library may give up part way, while the pixel size comes from the boxes.
bool partOf(const QByteArray& got, const QByteArray& expected) {
    const QJsonObject part = QJsonDocument::fromJson(got).object();
    const QJsonObject whole = QJsonDocument::fromJson(expected).object();
    for (auto property = part.begin(); property != part.end(); ++property) {
        if (whole.value(property.key()) != property.value()) {
            return false;
        }
    }
    return true;
}

constexpr int sameOrNothing = 0;
constexpr int somethingElse = 3;

// Arguments: the read's name, the photo, and what the read gives without a fault.
const bool registered = test::registerChildWork("read-heif", [](const QStringList& arguments) {
    for (const Read& read : reads) {
        if (arguments[0] == QLatin1String(read.name)) {
            const QByteArray got = read.result(arguments[1]);
            const QByteArray expected = arguments[2].toUtf8();
            return got.isEmpty() || got == expected || (read.partAgrees && partOf(got, expected))
                       ? sameOrNothing
                       : somethingElse;
        }
    }
    return 2;
});

// Calls `work(0)` … `work(count - 1)`, a few at a time: each waits on a child of its own.
void inParallel(int count, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int index = next++; index < count; index = next++) {
                work(index);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

struct Case {
    QString photo;
    const Read* read = nullptr;
    QByteArray expected;
    std::optional<int> readCalls;
};

// Each read of `cases`, cut short or failing with EIO at a spread of its read calls (at
// every one with SORVELA_FAULT_EVERY_READ), ends by itself with what it gives without
// the fault, or nothing.
void expectEveryReadEndsByItself(std::vector<Case>& cases) {
    inParallel(int(cases.size()), [&](int index) {
        Case& c = cases[size_t(index)];
        c.readCalls = test::ReadFaults::countReads(
            "read-heif", {c.read->name, c.photo, QString::fromUtf8(c.expected)}, c.photo);
    });

    struct Run {
        const Case* of = nullptr;
        int n = 0;
        Fault fault = Fault::cutShort;
        test::ReadFaults::ChildResult result;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.readCalls.has_value()) << c.read->name << " of " << c.photo.toStdString();
        const QList<int> points = test::ReadFaults::faultPoints(*c.readCalls, 2);
        // One fault or the other, by turns: the reader sees both as a read that failed.
        for (qsizetype i = 0; i < points.size(); ++i) {
            runs.push_back({&c, points[i], i % 2 == 0 ? Fault::cutShort : Fault::ioError, {}});
        }
    }
    inParallel(int(runs.size()), [&](int index) {
        Run& run = runs[size_t(index)];
        run.result = test::ReadFaults::runWithFault(
            "read-heif", {run.of->read->name, run.of->photo, QString::fromUtf8(run.of->expected)},
            run.of->photo, run.n, run.fault, std::chrono::seconds(60));
    });
    for (const Run& run : runs) {
        const auto where = QStringLiteral("%1 of %2, %3 from read call %4 of %5")
                               .arg(run.of->read->name, run.of->photo,
                                    run.fault == Fault::cutShort ? "cut short" : "EIO")
                               .arg(run.n)
                               .arg(*run.of->readCalls);
        EXPECT_EQ(int(run.result.outcome), int(Outcome::ended))
            << where.toStdString() << " (1: crashed, 2: hung)";
        EXPECT_EQ(run.result.exitCode, sameOrNothing)
            << where.toStdString() << " (3: something other than without the fault)";
    }
}

TEST(FailingHeifReads, EveryReadOfAPhotoEndsByItselfWhereverItsReadsFail) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("heif", folder);
    if (!test::ReadFaults::available()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    // A grid of tiles from a phone and a single image from a camera, each with a
    // thumbnail item and Exif.
    const QString photos[] = {folder + "/apple_iphonexr_orient6_gps.heic",
                              folder + "/canon_eos_r5.hif"};
    std::vector<Case> cases;
    for (const QString& photo : photos) {
        for (const Read& read : reads) {
            cases.push_back({photo, &read, read.result(photo), std::nullopt});
            ASSERT_FALSE(cases.back().expected.isEmpty())
                << read.name << " of " << photo.toStdString();
        }
    }
    expectEveryReadEndsByItself(cases);
}

// The reads that give something of `photo`, each ending by itself wherever its reads fail.
void expectEveryReadOfEndsByItself(const QString& photo) {
    std::vector<Case> cases;
    for (const Read& read : reads) {
        const QByteArray expected = read.result(photo);
        if (!expected.isEmpty()) {
            cases.push_back({photo, &read, expected, std::nullopt});
        }
    }
    ASSERT_FALSE(digest(ImageDecoder::decodeOriginal(photo)).isEmpty());
    expectEveryReadEndsByItself(cases);
}

// A grid of tiles coded at 10 bits, whose boxes the reader hands over declaring 8: the
// reads that give something of it (it has no thumbnail nor Exif).
TEST(FailingHeifReads, EveryReadOfADeepGridEndsByItselfWhereverItsReadsFail) {
    if (!test::ReadFaults::available()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder to code the tiles with";
    }
    QTemporaryDir dir;
    const QString photo = dir.filePath("DEEP.HIF");
    const test::CodedTile tile = test::hevcTile(256, 10, "422", [](int x, int y, int channel) {
        return (channel == 0 ? x : channel == 1 ? y : x + y) * 2;
    });
    ASSERT_FALSE(tile.data.isEmpty());
    test::writeFile(photo, test::heifGrid(tile, {2, 2}, {500, 400}, test::pixelInformation(10)));
    expectEveryReadOfEndsByItself(photo);
}

// The same of a single picture coded at 10 bits in 4:4:4, weighed by what its decoder
// declares before its data is read.
TEST(FailingHeifReads, EveryReadOfADeepPictureEndsByItselfWhereverItsReadsFail) {
    if (!test::ReadFaults::available()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder to code the picture with";
    }
    QTemporaryDir dir;
    const QString photo = dir.filePath("DEEP.HIF");
    const test::CodedTile picture = test::hevcTile(256, 10, "444", [](int x, int y, int channel) {
        return (channel == 0 ? x : channel == 1 ? y : x + y) * 2;
    });
    ASSERT_FALSE(picture.data.isEmpty());
    test::writeFile(photo, test::heifPicture(picture, {256, 256}));
    expectEveryReadOfEndsByItself(photo);
}

}  // namespace
}  // namespace sorvela
