/*
 * Keeps the analytics client behind the user's choice and a once-only start, and checks and
 * supplies the build's application key. launch removes the old per-installation key, then start
 * initialises the client under the started_ lock, and send forwards events only once started and
 * while the setting still allows them. Because isEnabled is read again on every call, turning the
 * setting off stops events without undoing the start.
 */
#include "services/Analytics.h"

#include <string>

#include "BuildInfo.h"

namespace sorvela {

AnalyticsSwitch::AnalyticsSwitch(UserDefaults& defaults, std::function<AnalyticsClient&()> client)
    : defaults_(defaults), client_(std::move(client)) {}

bool AnalyticsSwitch::isEnabled() const {
    // Anything but a stored Boolean, missing included, counts as allowed.
    return defaults_.boolValue(Analytics::enabledKey).value_or(true);
}

bool AnalyticsSwitch::isStarted() const { return started_.copy(); }

void AnalyticsSwitch::start() {
    if (!isEnabled()) {
        return;
    }
    // Checking and setting started_ in one locked call keeps two simultaneous starters from
    // initialising the client twice.
    started_.withLock([this](bool& started) {
        if (!started) {
            client_().initialize(Analytics::applicationKey());
            started = true;
        }
    });
}

void AnalyticsSwitch::send(const QString& event, const QVariantMap& properties) {
    if (!isEnabled() || !isStarted()) {
        return;
    }
    client_().track(event, properties);
}

void AnalyticsSwitch::launch() {
    if (defaults_.contains(Analytics::installationKeyKey)) {
        defaults_.remove(Analytics::installationKeyKey);
    }
    start();
    send(Analytics::appStarted);
}

namespace Analytics {

namespace {
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
}  // namespace

AnalyticsSwitch& shared() {
    static AnalyticsSwitch instance(UserDefaults::standard(),
                                    []() -> AnalyticsClient& { return AnalyticsClient::shared(); });
    return instance;
}

bool isValidApplicationKey(const QString& key) {
    // In a valid key, index 0 is the letter, 1 and 4 are dashes, 2 and 3 are capitals, and 5 to 14
    // are the ten digits.
    if (key.size() != 15 || key[1] != u'-' || key[4] != u'-') {
        return false;
    }
    // The 0x80 bound keeps out non-ASCII letters that isLetter would accept.
    const auto isLetter = [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); };
    if (!isLetter(key[0]) || !isAsciiUpper(key[2]) || !isAsciiUpper(key[3])) {
        return false;
    }
    for (qsizetype i = 5; i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9') {
            return false;
        }
    }
    return true;
}

QString applicationKey() {
    static_assert(std::char_traits<char>::length(buildinfo::analyticsKey) == 15,
                  "the build's analytics key has 15 characters");
    return QString::fromLatin1(buildinfo::analyticsKey);
}

}  // namespace Analytics
}  // namespace sorvela
