#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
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

// `ms` stretched for a sanitizer build, which runs the code several times slower: the
// bound for a wait on something that should be quick.
constexpr int scaledMs(int ms) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return ms * 5;
#else
    return ms;
#endif
}

// Processes events until `condition` holds or `timeoutMs` passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Writes `bytes` to `path`, creating folders; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Every tag exiftool (a reader no one here wrote) finds in a file, by group ("GPS:GPSLatitude"),
// with numbers as numbers.
QJsonObject exiftoolTags(const QString& path);

// True when the tests run as root (tmpfs mounts need it).
bool isRoot();

}  // namespace sorvela::test
