#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace sorvela::test {

QString sharedTestData() {
    static const QString folder = [] {
        const QFileInfo info(QStringLiteral(SORVELA_SHARED_TESTDATA));
        return info.isDir() ? info.canonicalFilePath() : QString();
    }();
    return folder;
}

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

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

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

QByteArray withEmptyScan(const QByteArray& jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0) {
        return {};
    }
    const int headerLength = uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]);
    return jpeg.left(scan + 2 + headerLength) + QByteArray("\xFF\xD9", 2);
}

QJsonObject exiftoolTags(const QString& path) {
    QProcess process;
    process.start("exiftool", {"-j", "-n", "-G1", "-a", path});
    process.waitForFinished(30'000);
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

bool isRoot() { return geteuid() == 0; }

}  // namespace sorvela::test
