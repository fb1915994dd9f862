/*
 * Helpers for tests. They wait while Qt events keep flowing, write and read files under gtest
 * assertions, and build small JPEG and PNG files byte by byte, or change them. They also read a
 * file's tags through exiftool.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace sorvela::test {

// Worked out once. The result is empty when the configured test-data folder is missing.
QString sharedTestData() {
    static const QString folder = [] {
        const QFileInfo info(QStringLiteral(SORVELA_SHARED_TESTDATA));
        return info.isDir() ? info.canonicalFilePath() : QString();
    }();
    return folder;
}

// The timeout is scaled first. Between checks, events are processed for up to 10 ms so that queued
// signals and process output arrive. The condition is checked before the deadline, so a condition
// already true returns true even with a timeout of zero.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(scaled(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

// The ASSERTs return from this function only: the test carries on with a fatal failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Takes the path as raw bytes, with no name encoding. Each parent folder is created in turn and
// errors are ignored: "/a/b/c.jpg" makes "/a", then "/a/b".
void writeNativeFile(const QByteArray& path, const QByteArray& bytes) {
    const qsizetype slash = path.lastIndexOf('/');
    for (qsizetype at = path.indexOf('/', 1); at > 0 && at <= slash;
         at = path.indexOf('/', at + 1)) {
        ::mkdir(path.left(at).constData(), 0755);
    }
    std::FILE* file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr) << path.toStdString();
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fclose(file);
    ASSERT_EQ(written, size_t(bytes.size()));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// Keeps everything up to the end of the first start-of-scan header, then adds an end-of-image
// marker. A header length of 0x000C at offset 100 keeps 100 + 2 + 12 = 114 bytes. Empty when the
// JPEG has no scan.
QByteArray withEmptyScan(const QByteArray& jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0) {
        return {};
    }
    const int headerLength = uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]);
    return jpeg.left(scan + 2 + headerLength) + QByteArray("\xFF\xD9", 2);
}

// Walks the segments after the start marker. Each segment's length counts its own two bytes but
// not the marker, so the next one starts at at + 2 + length. Height and width follow the length
// and the precision byte. Empty when no frame comes before a non-marker byte or the end.
QByteArray declaringSize(QByteArray jpeg, QSize size) {
    qsizetype at = 2;
    while (at + 9 < jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        const bool isFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame) {
            qToBigEndian(quint16(size.height()), jpeg.data() + at + 5);
            qToBigEndian(quint16(size.width()), jpeg.data() + at + 7);
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return {};
}

// Builds a one-component 8-bit JPEG whose blocks all hold the shortest code.
QByteArray fewestBitsJpeg(QSize size, bool progressive) {
    const auto segment = [](char marker, const QByteArray& content) {
        const int length = int(content.size()) + 2;
        return QByteArray("\xFF", 1) + marker + char(length >> 8) + char(length & 0xFF) + content;
    };
    const auto bigEndian16 = [](int value) {
        return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
    };
    // Table 0, with all 64 quantization values set to 1.
    const QByteArray quantization = QByteArray(1, '\0') + QByteArray(64, '\1');
    // One component with 1×1 sampling and quantization table 0.
    const QByteArray frame = QByteArray(1, '\x08') + bigEndian16(size.height()) +
                             bigEndian16(size.width()) + QByteArray("\x01\x01\x11\x00", 4);
    // One code of one bit in each table: a DC difference of zero, an end of block.
    const QByteArray oneCode = QByteArray(1, '\1') + QByteArray(15, '\0') + QByteArray(1, '\0');
    const QByteArray tables = QByteArray(1, '\x00') + oneCode + QByteArray(1, '\x10') + oneCode;
    // A progressive first scan codes only the DC coefficient (spectral end 0), while a baseline
    // scan covers all 64.
    const QByteArray scan = QByteArray("\x01\x01\x00\x00", 4) + char(progressive ? 0 : 63) + '\0';
    // Blocks are 8×8, rounded up: 100×50 gives 13 × 7 = 91 blocks. A baseline file spends 2 bits
    // on each, 182 bits in all, so 23 zero bytes.
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    const qint64 bits = blocks * (progressive ? 1 : 2);
    return QByteArray("\xFF\xD8", 2) + segment('\xDB', quantization) +
           segment(progressive ? '\xC2' : '\xC0', frame) + segment('\xC4', tables) +
           segment('\xDA', scan) + QByteArray((bits + 7) / 8, '\0') + QByteArray("\xFF\xD9", 2);
}

QByteArray flatPng(QSize size, int bitsPerChannel, int channels) {
    const auto bigEndian32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& content) {
        const QByteArray typed = type + content;
        const auto checksum = quint32(
            crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
        return bigEndian32(quint32(content.size())) + typed + bigEndian32(checksum);
    };
    // Each stream of its own, so that its bytes decode the same wherever they stand.
    const auto deflated = [](const QByteArray& input, int flush) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        // A margin on top of the bound leaves room for the flush marker.
        QByteArray output(qsizetype(deflateBound(&stream, uLong(input.size()))) + 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = uInt(output.size());
        deflate(&stream, flush);
        output.truncate(output.size() - stream.avail_out);
        deflateEnd(&stream);
        return output;
    };
    // Every row filtered "up" from the zeros above it: the same bytes in each.
    const qsizetype rowBytes = 1 + (qsizetype(size.width()) * channels * bitsPerChannel + 7) / 8;
    QByteArray row(rowBytes, '\0');
    row[0] = 2;
    // About 1 MiB of rows per piece: 1048576 / 13 gives 80659 rows.
    const int rowsPerRun = int(std::max<qsizetype>(1, (1 << 20) / rowBytes));
    const QByteArray run = deflated(row.repeated(rowsPerRun), Z_FULL_FLUSH);
    // A zlib header, then the whole pieces repeated, the remaining rows and an empty final block.
    QByteArray data = QByteArray("\x78\x01", 2) + run.repeated(size.height() / rowsPerRun) +
                      deflated(row.repeated(size.height() % rowsPerRun), Z_FULL_FLUSH) +
                      deflated({}, Z_FINISH);
    // The Adler-32 of the whole uncompressed data is built by chaining one row's checksum once per
    // row, starting from 1.
    const uLong rowChecksum =
        adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(rowBytes));
    uLong checksum = 1;
    for (int y = 0; y < size.height(); ++y) {
        checksum = adler32_combine(checksum, rowChecksum, z_off_t(rowBytes));
    }
    data += bigEndian32(quint32(checksum));
    // Colour type 6 for four channels, 0 for anything else; compression, filter and interlace are
    // all 0.
    const QByteArray header = bigEndian32(quint32(size.width())) +
                              bigEndian32(quint32(size.height())) + char(bitsPerChannel) +
                              char(channels == 4 ? 6 : 0) + QByteArray(3, '\0');
    // Each chunk's CRC covers its type and its content.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
           chunk("IEND", {});
}

// -j gives JSON, -n numeric values, -G1 group names and -a repeated tags. The first object of the
// array is returned, and an empty one when the output is not JSON.
QJsonObject exiftoolTags(const QString& path) {
    QProcess process;
    process.start("exiftool", {"-j", "-n", "-G1", "-a", path});
    process.waitForFinished(30'000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

// Goes by the effective user id.
bool isRoot() { return geteuid() == 0; }

}  // namespace sorvela::test
