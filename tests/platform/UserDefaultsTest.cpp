/*
 * Checks UserDefaults, a key-value store kept as JSON at a given path. Tests reopen a store or
 * read the file directly to see what was written. Typed getters return nothing when the stored
 * value has another type, and every change announces changed with its key. setValueSoon updates
 * memory and announces at once but delays the file write until a burst rests. A waiting value is
 * written on writePendingChanges or when the store is destroyed. JsonSettingsFormat's per-thread
 * count of completed writes lets the last test count file writes.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/JsonSettingsFormat.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file sits in a subfolder that does not exist yet, so writing must create it.
    QString path() const { return dir.filePath("config/settings.json"); }
    // What the file holds now (another store on the same file would share this one's
    // unwritten changes).
    QJsonObject onDisk() const {
        // The file is read directly, bypassing any store, so it shows only what has actually been
        // written. A missing or unparsable file reads as an empty object.
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossReopen) {
    {
        // This store goes out of scope before the reopen, so anything it still holds is written
        // first.
        UserDefaults defaults(path());
        defaults.setValue("flag", true);
        defaults.setValue("count", 7);
        defaults.setValue("amount", 0.75);
        defaults.setValue("name", QStringLiteral("Portra"));
        defaults.setValue("names", QStringList{"a", "b"});
        // An empty list and bytes including a zero and a high byte must come back as the same
        // types, not as absent values or strings.
        defaults.setValue("empty", QStringList{});
        defaults.setValue("blob", QByteArray("\x00\x01\xff", 3));
    }
    UserDefaults reopened(path());
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("count"), 7);
    // A value stored as an integer also reads as a double.
    EXPECT_EQ(reopened.doubleValue("count"), 7.0);
    EXPECT_EQ(reopened.doubleValue("amount"), 0.75);
    EXPECT_EQ(reopened.stringValue("name"), QStringLiteral("Portra"));
    EXPECT_EQ(reopened.stringListValue("names"), (QStringList{"a", "b"}));
    EXPECT_EQ(reopened.stringListValue("empty"), QStringList{});
    EXPECT_EQ(reopened.dataValue("blob"), QByteArray("\x00\x01\xff", 3));
}

TEST_F(UserDefaultsTest, ValueOfAnotherTypeReadsAsAbsent) {
    {
        UserDefaults defaults(path());
        // The string "true" and a bool stored under count are not converted into the requested
        // types, but contains still finds the key.
        defaults.setValue("shareAnonymousUsage", QStringLiteral("true"));
        defaults.setValue("count", true);
    }
    UserDefaults reopened(path());
    EXPECT_FALSE(reopened.boolValue("shareAnonymousUsage").has_value());
    EXPECT_TRUE(reopened.contains("shareAnonymousUsage"));
    EXPECT_FALSE(reopened.integerValue("count").has_value());
    EXPECT_FALSE(reopened.doubleValue("count").has_value());
    EXPECT_FALSE(reopened.stringValue("count").has_value());
    EXPECT_FALSE(reopened.boolValue("missing").has_value());
}

TEST_F(UserDefaultsTest, RemoveForgetsAndAnnouncesChanges) {
    UserDefaults defaults(path());
    QStringList announced;
    QObject::connect(&defaults, &UserDefaults::changed,
                     [&](const QString& key) { announced.append(key); });
    defaults.setValue("presetAmount", 0.5);
    defaults.remove("presetAmount");
    EXPECT_FALSE(defaults.contains("presetAmount"));
    // Setting and removing each announce the key, giving two entries.
    EXPECT_EQ(announced, (QStringList{"presetAmount", "presetAmount"}));
    UserDefaults reopened(path());
    EXPECT_FALSE(reopened.contains("presetAmount"));
}

TEST_F(UserDefaultsTest, CorruptFileReadsAsEmptyStore) {
    QDir().mkpath(dir.filePath("config"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file does not hold valid JSON, so opening it must give an empty store rather than fail.
    file.write("{ not json");
    file.close();
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("anything"));
}

// A slider dragged through a hundred values: each is readable and announced at once, the
// file is written once, after the drag rests, with the last value; and a value left
// waiting is written when asked or when the store goes.
TEST_F(UserDefaultsTest, ValuesSetSoonAreWrittenOnceWhenTheBurstRests) {
    UserDefaults defaults(path());
    int announced = 0;
    QObject::connect(&defaults, &UserDefaults::changed, [&] { ++announced; });
    // This counts the writes completed so far, so later readings show how many the burst caused.
    const quint64 writesBefore = JsonSettingsFormat::completedWritesOnThisThread();
    for (int size = 100; size < 200; ++size) {
        defaults.setValueSoon("gridThumbnailSize", double(size));
        EXPECT_EQ(defaults.doubleValue("gridThumbnailSize"), double(size));
    }
    EXPECT_EQ(announced, 100);
    // Reads already return every value, yet no write has completed and the file still lacks the
    // key.
    EXPECT_EQ(JsonSettingsFormat::completedWritesOnThisThread(), writesBefore);
    EXPECT_FALSE(onDisk().contains("gridThumbnailSize"));

    ASSERT_TRUE(test::waitUntil(
        [&] { return JsonSettingsFormat::completedWritesOnThisThread() > writesBefore; }));
    // Exactly one write happens once the burst rests, and it holds the last value, 199.
    EXPECT_EQ(JsonSettingsFormat::completedWritesOnThisThread(), writesBefore + 1);
    EXPECT_EQ(onDisk().value("gridThumbnailSize").toDouble(), 199.0);

    defaults.setValueSoon("gridThumbnailSize", 300.0);
    // writePendingChanges writes the waiting value at once and reports success.
    EXPECT_TRUE(defaults.writePendingChanges());
    EXPECT_EQ(onDisk().value("gridThumbnailSize").toDouble(), 300.0);
    {
        UserDefaults closing(path());
        // A store destroyed with a value still waiting writes it as it goes.
        closing.setValueSoon("presetAmount", 0.25);
    }
    EXPECT_EQ(onDisk().value("presetAmount").toDouble(), 0.25);
}

}  // namespace
}  // namespace sorvela
