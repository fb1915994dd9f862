#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "platform/AnalyticsClient.h"
#include "platform/Locked.h"
#include "platform/UserDefaults.h"

namespace sorvela {

// The switch for anonymous usage statistics. The user's choice is read from the user
// defaults on every call (the settings window changes it at any time); the client is
// started at most once per process and events go out only after it has been started
// and only while the user allows them.
//
// Thread-safe: events are sent from copy tasks as well as from the main thread.
class AnalyticsSwitch {
public:
    AnalyticsSwitch(UserDefaults& defaults, std::function<AnalyticsClient&()> client);

    // The user's choice; allowed unless the setting holds false.
    bool isEnabled() const;
    bool isStarted() const;

    // Starts the client with the application key when allowed and not yet started.
    // Called at launch and when the user turns the switch on; sends nothing.
    void start();
    // Records `event` when allowed and started; otherwise drops it.
    void send(const QString& event, const QVariantMap& properties = {});
    // At launch: start, then record "app_started".
    void launch();

private:
    UserDefaults& defaults_;
    std::function<AnalyticsClient&()> client_;
    // Set under its lock together with the client's initialisation, so two starters
    // never initialise the client twice. Never goes back to false.
    Locked<bool> started_;
};

namespace Analytics {

inline const QString enabledKey = QStringLiteral("shareAnonymousUsage");
// Where earlier versions kept a key made for each installation; removed at launch, as
// anonymous statistics must not carry anything that tells installations apart.
inline const QString installationKeyKey = QStringLiteral("analyticsKey");

inline const QString appStarted = QStringLiteral("app_started");
inline const QString photosCopied = QStringLiteral("photos_copied");
inline const QString photosShared = QStringLiteral("photos_shared");

// The process-wide switch over the standard user defaults and the shared client.
AnalyticsSwitch& shared();
inline bool isEnabled() { return shared().isEnabled(); }
inline void start() { shared().start(); }
inline void send(const QString& event, const QVariantMap& properties = {}) {
    shared().send(event, properties);
}

// The 15-character key: a letter, "-", a two-letter region, "-", ten digits.
bool isValidApplicationKey(const QString& key);
// The application's key, a build setting (SORVELA_ANALYTICS_KEY): one for all
// installations of a build.
QString applicationKey();

}  // namespace Analytics
}  // namespace sorvela
