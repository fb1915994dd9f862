/*
 * Tests the analytics switch, which reads stored user defaults to decide whether events reach a
 * client. Each test gets its own defaults file and a recording client, handed to the switch by a
 * factory lambda. launch() starts the client and sends the launch event, start() starts it without
 * one, and send() drops events while the stored value reads off. The tests check that the client
 * starts once across calls and threads, and that its key is the build's own.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "services/Analytics.h"
#include "support/RecordingAnalyticsClient.h"

namespace sorvela {
namespace {

using RecordingClient = test::RecordingAnalyticsClient;

class AnalyticsTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Declared after dir_ so the temporary folder exists when its file path is used.
    UserDefaults defaults_{dir_.filePath("defaults.json")};
    RecordingClient client_;
    // The factory answers the member client; client_ is declared before the switch, so it is
    // destroyed after it.
    AnalyticsSwitch analytics_{defaults_, [this]() -> AnalyticsClient& { return client_; }};
};

TEST_F(AnalyticsTest, AllowedByDefaultStartsAndSendsTheLaunchEvent) {
    EXPECT_TRUE(analytics_.isEnabled());
    analytics_.launch();

    ASSERT_EQ(client_.keys().size(), 1);
    EXPECT_TRUE(Analytics::isValidApplicationKey(client_.keys()[0]));
    EXPECT_EQ(client_.events(), QStringList{"app_started"});
    // The launch event carries no properties.
    EXPECT_TRUE(client_.properties()[0].isEmpty());
}

TEST_F(AnalyticsTest, OffAtLaunchSendsNothingUntilTurnedOn) {
    // A stored false before launch keeps the client from starting at all.
    defaults_.setValue(Analytics::enabledKey, false);
    analytics_.launch();
    analytics_.send(Analytics::photosCopied, {{"count", 3}});
    EXPECT_TRUE(client_.keys().isEmpty());
    EXPECT_TRUE(client_.events().isEmpty());

    // Turning the switch on starts the client; the launch event is not sent late.
    defaults_.setValue(Analytics::enabledKey, true);
    // Only start() is called, so the first recorded event is the share.
    analytics_.start();
    analytics_.send(Analytics::photosShared, {{"count", 2}});
    EXPECT_EQ(client_.keys().size(), 1);
    EXPECT_EQ(client_.events(), QStringList{"photos_shared"});
    EXPECT_EQ(client_.properties()[0].value("count"), 2);
}

TEST_F(AnalyticsTest, TurnedOffLaterSuppressesEventsAndNeverStartsTwice) {
    analytics_.launch();
    // Turned off after starting: the client stays started, but the event is dropped.
    defaults_.setValue(Analytics::enabledKey, false);
    analytics_.send(Analytics::photosCopied);
    EXPECT_EQ(client_.events(), QStringList{"app_started"});

    defaults_.setValue(Analytics::enabledKey, true);
    // Starting again after launch adds no second key.
    analytics_.start();
    analytics_.send(Analytics::photosCopied);
    EXPECT_EQ(client_.keys().size(), 1);
    EXPECT_EQ(client_.events(), QStringList({"app_started", "photos_copied"}));
}

TEST_F(AnalyticsTest, OnlyAStoredFalseSwitchesItOff) {
    // Only the boolean false turns it off; a missing value, true, the string "no" and the integer
    // 0 all leave it on.
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},  {true, true}, {false, false}, {"no", true}, {0, true},
    };
    for (const auto& [stored, enabled] : cases) {
        if (stored.isValid()) {
            defaults_.setValue(Analytics::enabledKey, stored);
        } else {
            // An invalid QVariant here means no stored value, so the key is removed instead.
            defaults_.remove(Analytics::enabledKey);
        }
        EXPECT_EQ(analytics_.isEnabled(), enabled) << stored.toString().toStdString();
    }
}

TEST_F(AnalyticsTest, StartsOnceWhenManyThreadsStartAtOnce) {
    std::vector<std::thread> threads;
    // Eight threads each start and send; one key with eight events shows the start ran once and no
    // send was lost.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([this] {
            analytics_.start();
            analytics_.send(Analytics::photosCopied);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(client_.keys().size(), 1);
    EXPECT_EQ(client_.events().size(), 8);
}

// Statistics are anonymous: every installation of a build starts the client with the
// same key, and a key an earlier version made for this installation is dropped.
TEST_F(AnalyticsTest, TheApplicationKeyIsTheBuildsOwnNotTheInstallations) {
    EXPECT_TRUE(Analytics::isValidApplicationKey(Analytics::applicationKey()));
    // A stored per-installation key must be ignored by launch and deleted.
    defaults_.setValue(Analytics::installationKeyKey, "K-DE-0123456789");
    analytics_.launch();
    ASSERT_EQ(client_.keys().size(), 1);
    EXPECT_EQ(client_.keys()[0], Analytics::applicationKey());
    EXPECT_FALSE(defaults_.contains(Analytics::installationKeyKey));

    QTemporaryDir otherInstallation;
    UserDefaults otherDefaults(otherInstallation.filePath("defaults.json"));
    RecordingClient otherClient;
    // A second installation with separate defaults must start its client with the same key.
    AnalyticsSwitch other(otherDefaults, [&]() -> AnalyticsClient& { return otherClient; });
    other.launch();
    EXPECT_EQ(otherClient.keys(), client_.keys());
    EXPECT_FALSE(otherDefaults.contains(Analytics::installationKeyKey));

    // As the cases show, a valid key is a letter of either case, a dash, two capital letters, a
    // dash and exactly ten digits.
    const std::pair<const char*, bool> keys[] = {
        {"K-DE-0123456789", true},  {"k-US-9999999999", true}, {"K-de-0123456789", false},
        {"K-DE-012345678", false},  {"KK-DE-012345678", false}, {"K_DE_0123456789", false},
        {"1-DE-0123456789", false}, {"K-DE-012345678x", false},
    };
    for (const auto& [key, valid] : keys) {
        EXPECT_EQ(Analytics::isValidApplicationKey(key), valid) << key;
    }
}

TEST(Analytics, TheProcessWideSwitchUsesTheSharedClient) {
    auto client = std::make_shared<RecordingClient>();
    AnalyticsClient::setShared(client);
    // Removed so the process-wide defaults read as allowed.
    UserDefaults::standard().remove(Analytics::enabledKey);

    Analytics::start();
    Analytics::send(Analytics::photosShared);

    EXPECT_EQ(client->keys().size(), 1);
    EXPECT_EQ(client->events(), QStringList{"photos_shared"});
    // Cleared so later tests do not record into this client.
    AnalyticsClient::setShared(nullptr);
}

}  // namespace
}  // namespace sorvela
