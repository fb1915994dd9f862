// A card that fails under a RAW read: the file cut to nothing, or failing with EIO, from
// each read call of the read in turn. Every read ends by itself, in time, with no image,
// the right one or the stored preview it falls back on, and an export that cannot read
// the photo says so.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <tuple>
#include <utility>

#include "failingreads/ExportOutcome.h"
#include "platform/ImageProperties.h"
#include "platform/imagesource/ImageSource.h"
#include "support/ChildProcess.h"
#include "support/ReadFaults.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

using test::ReadFaults::Fault;
using test::ReadFaults::Outcome;

QString fingerprint(const std::optional<QImage>& image) {
    if (!image || image->isNull()) {
        return QStringLiteral("none");
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < image->height(); ++y) {
        hash.addData(QByteArrayView(image->constScanLine(y), image->bytesPerLine()));
    }
    return QStringLiteral("%1x%2:%3")
        .arg(image->width())
        .arg(image->height())
        .arg(QString::fromLatin1(hash.result().toHex()));
}

// What the preview stored in the file gives at `maxPixelSize`: what a read falls back on
// when the raw data cannot be read.
QString storedPreview(const QString& path, std::optional<int> maxPixelSize) {
    const auto source = ImageSource::open(path);
    return fingerprint(source ? source->thumbnail(ThumbnailSource::storedIfPresent, maxPixelSize)
                              : std::nullopt);
}

// The reads of a RAW file, each giving what it came to.
struct Read {
    const char* name;
    std::function<QString(const QString& path)> run;
    // What it may give when the file fails under it.
    std::function<QStringList(const QString& path)> acceptable;
};

const Read reads[] = {
    {"capture data",
     [](const QString& path) {
         ImageProperties::read(path, true);
         return QString();
     },
     [](const QString&) { return QStringList{QString()}; }},
    {"grid thumbnail",
     [](const QString& path) { return fingerprint(ImageDecoder::decodeOriginal(path, 256)); },
     [](const QString& path) {
         return QStringList{"none", fingerprint(ImageDecoder::decodeOriginal(path, 256)),
                            storedPreview(path, 256)};
     }},
    {"loupe image",
     [](const QString& path) { return fingerprint(ImageDecoder::decodeOriginal(path)); },
     [](const QString& path) {
         return QStringList{"none", fingerprint(ImageDecoder::decodeOriginal(path)),
                            storedPreview(path, std::nullopt)};
     }},
    {"export", test::exportOutcome,
     [](const QString& path) {
         return QStringList{"exported", test::couldNotRead(path)};
     }},
};

const Read* readNamed(const QString& name) {
    for (const Read& read : reads) {
        if (name == QLatin1String(read.name)) {
            return &read;
        }
    }
    return nullptr;
}

// One read of a file (arguments: the read, the file, what it may give): exits 0 when it
// gives one of those, 3 when it gives something else.
[[maybe_unused]] const bool rawRead =
    test::registerChildWork("raw-read", [](const QStringList& arguments) {
        const Read* read = readNamed(arguments.value(0));
        if (!read) {
            return 2;
        }
        const QString got = read->run(arguments.value(1));
        if (!arguments.mid(2).contains(got)) {
            std::fprintf(stderr, "%s gave %s\n", read->name, qPrintable(got));
            return 3;
        }
        return 0;
    });

struct Case {
    const char* file;
    // The read calls worth a fault, besides the first few.
    int spread;
};

void PrintTo(const Case& value, std::ostream* out) {
    *out << value.file;
}

// One read of one file at a time: each runs its children a few at a time, most of a
// child's time being its start-up.
class FailingRawReads : public ::testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(FailingRawReads, EndsWithNoImageOrTheRightOne) {
    if (!test::ReadFaults::available()) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const auto& [file, readIndex] = GetParam();
    const Read& read = reads[readIndex];
    QString path;
    SORVELA_REQUIRE_TESTDATA(QStringLiteral("raw/") + file.file, path);
    if (!QFileInfo::exists(path)) {
        GTEST_SKIP() << qPrintable(path) << " not found";
    }
    const QStringList arguments = QStringList{read.name, path} + read.acceptable(path);
    const auto readCalls = test::ReadFaults::countReads("raw-read", arguments, path);
    ASSERT_TRUE(readCalls.has_value()) << "the whole file gave something else";
    QList<std::pair<int, Fault>> faults;
    for (const int n : test::ReadFaults::faultPoints(*readCalls, file.spread)) {
        faults.append({n, Fault::cutShort});
        faults.append({n, Fault::ioError});
    }
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const QList<QString> failures =
        QtConcurrent::blockingMapped(&pool, faults, [&](const std::pair<int, Fault>& fault) {
            const auto [n, kind] = fault;
            const auto result = test::ReadFaults::runWithFault("raw-read", arguments, path, n, kind,
                                                               std::chrono::seconds(60));
            if (result.outcome == Outcome::ended && result.exitCode == 0) {
                return QString();
            }
            const char* how = result.outcome == Outcome::hung      ? "never ended"
                              : result.outcome == Outcome::crashed ? "crashed"
                                                                   : "gave a wrong result";
            return QStringLiteral("%1 from read call %2: %3 (exit code %4)")
                .arg(kind == Fault::cutShort ? "cut short" : "failing")
                .arg(n)
                .arg(how)
                .arg(result.exitCode);
        });
    for (const QString& failure : failures) {
        EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }
}

// A lossy DNG, whose loader once read on without end when its file was cut; a CRW, whose
// thumbnail once let a failing card's error escape; and a NEF, as most cameras write.
INSTANTIATE_TEST_SUITE_P(RawFiles, FailingRawReads,
                         ::testing::Combine(::testing::Values(Case{"canon_eos_6d_lossy.dng", 12},
                                                              Case{"canon_eos_d30_full.crw", 4},
                                                              Case{"nikon_d70_stripped.nef", 4}),
                                            ::testing::Range(0, int(std::size(reads)))),
                         [](const auto& info) {
                             QString name =
                                 QFileInfo(std::get<0>(info.param).file).completeBaseName() + '_' +
                                 QLatin1String(reads[std::get<1>(info.param)].name);
                             return name.remove(QLatin1Char(' ')).toStdString();
                         });

}  // namespace
}  // namespace sorvela
