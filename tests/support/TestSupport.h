#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace sorvela::test {

// The folder of real camera files shared beside the project; empty when absent.
QString sharedTestData();
// The path of `relative` inside the shared test data; skips the calling test with a
// clear message when the shared folder is absent (a user's fresh clone has none).
#define SORVELA_REQUIRE_TESTDATA(relative, out)                                              \
    do {                                                                                      \
        if (::sorvela::test::sharedTestData().isEmpty()) {                                    \
            GTEST_SKIP() << "shared test data not found beside the project (../shared/testdata)"; \
        }                                                                                     \
        out = ::sorvela::test::sharedTestData() + QLatin1Char('/') + QString(relative);       \
    } while (0)

// How many times slower than a plain build this build runs: sanitizers slow everything down.
inline constexpr int slowdown = SORVELA_TEST_SLOWDOWN;

// `ms` of a plain build, stretched to this build's pace. Waits for something to happen
// use it; a wait that returns as soon as its condition holds costs nothing extra.
constexpr int scaled(int ms) {
    return ms * slowdown;
}

// Processes events until `condition` holds or `timeoutMs` (of a plain build, scaled) passes;
// returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Writes `bytes` to `path`, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The same for a path given as the file system's own bytes, which need not be UTF-8
// (names written by an old camera or another system).
void writeNativeFile(const QByteArray& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// `jpeg` with its scan's coded data cut off: the scan header, then the end of the image.
QByteArray withEmptyScan(const QByteArray& jpeg);
// `jpeg` with its frame header declaring `size`; empty when it has none.
QByteArray declaringSize(QByteArray jpeg, QSize size);

// A flat grey JPEG of `size`, built byte by byte, whose scan spends the fewest bits a
// Huffman scan can: one on each block's DC difference and, in a sequential scan, one on its
// end of block (the progressive one codes the DC alone). Costs nothing to make at any size.
QByteArray fewestBitsJpeg(QSize size, bool progressive);

// A PNG of `size` pixels of one colour, `bitsPerChannel` deep, grey (one channel) or RGBA
// (four), whose compressed data is one run of rows repeated: a megabyte declares a
// gigabyte of pixels.
QByteArray flatPng(QSize size, int bitsPerChannel, int channels);

// Every tag exiftool (a reader no one here wrote) finds in a file, by group ("GPS:GPSLatitude"),
// with numbers as numbers.
QJsonObject exiftoolTags(const QString& path);

// True when the tests run as root (tmpfs mounts need it).
bool isRoot();

}  // namespace sorvela::test
