/*
 * Checks that FileFacts reports a file's size, type and a recent creation date, and tells links,
 * folders and missing paths apart. It also checks that AppPaths places its data and config folders
 * under the app's own name and that tests can override the resource folder.
 */
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "platform/FileFacts.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

TEST(FileFacts, ReadsSizeTypeAndADate) {
    QTemporaryDir dir;
    const QString file = dir.filePath("IMG_0001.JPG");
    test::writeFile(file, QByteArray(1234, 'x'));
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.JPG")));

    const auto facts = FileFacts::read(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->type, FileFacts::Type::regular);
    EXPECT_EQ(facts->size, 1234);
    ASSERT_TRUE(facts->creationDate);
    // The file was written moments ago, so its creation date must lie within a minute of the
    // current UTC time.
    EXPECT_LE(qAbs(facts->creationDate->secsTo(QDateTime::currentDateTimeUtc())), 60);

    // read describes the link itself rather than its target, and a missing path gives no facts at
    // all.
    EXPECT_EQ(FileFacts::read(dir.filePath("link.JPG"))->type, FileFacts::Type::symlink);
    EXPECT_EQ(FileFacts::read(dir.path())->type, FileFacts::Type::directory);
    EXPECT_FALSE(FileFacts::read(dir.filePath("missing")));
}

TEST(AppPaths, FoldersAreTheAppsOwn) {
    EXPECT_TRUE(AppPaths::dataFolder().endsWith("/sorvela")) << AppPaths::dataFolder().toStdString();
    EXPECT_TRUE(AppPaths::configFolder().endsWith("/sorvela"));
    AppPaths::setResourceFolderForTesting("/somewhere/resources");
    EXPECT_EQ(AppPaths::resourcePath("BuiltInPresets.json"), "/somewhere/resources/BuiltInPresets.json");
    // Clearing the override restores the default folder, which ends in "/resources".
    AppPaths::setResourceFolderForTesting({});
    EXPECT_TRUE(AppPaths::resourceFolder().endsWith("/resources"));
}

}  // namespace
}  // namespace sorvela
