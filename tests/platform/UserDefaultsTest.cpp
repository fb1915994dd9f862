#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"

namespace sorvela {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("config/settings.json"); }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossReopen) {
    {
        UserDefaults defaults(path());
        defaults.setValue("flag", true);
        defaults.setValue("count", 7);
        defaults.setValue("amount", 0.75);
        defaults.setValue("name", QStringLiteral("Portra"));
        defaults.setValue("names", QStringList{"a", "b"});
        defaults.setValue("empty", QStringList{});
        defaults.setValue("blob", QByteArray("\x00\x01\xff", 3));
    }
    UserDefaults reopened(path());
    EXPECT_EQ(reopened.boolValue("flag"), true);
    EXPECT_EQ(reopened.integerValue("count"), 7);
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
    EXPECT_EQ(announced, (QStringList{"presetAmount", "presetAmount"}));
    UserDefaults reopened(path());
    EXPECT_FALSE(reopened.contains("presetAmount"));
}

TEST_F(UserDefaultsTest, CorruptFileReadsAsEmptyStore) {
    QDir().mkpath(dir.filePath("config"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("anything"));
}

}  // namespace
}  // namespace sorvela
