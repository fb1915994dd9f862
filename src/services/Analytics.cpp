#include "services/Analytics.h"

#include <QLocale>
#include <QRandomGenerator>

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
    started_.withLock([this](bool& started) {
        if (!started) {
            client_().initialize(Analytics::applicationKey(defaults_));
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
    if (key.size() != 15 || key[1] != u'-' || key[4] != u'-') {
        return false;
    }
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

QString applicationKey(UserDefaults& defaults) {
    const std::optional<QString> stored = defaults.stringValue(applicationKeyKey);
    if (stored && isValidApplicationKey(*stored)) {
        return *stored;
    }
    QRandomGenerator& random = *QRandomGenerator::system();
    QString region = QLocale::territoryToCode(QLocale::system().territory());
    if (region.size() != 2 || !isAsciiUpper(region[0]) || !isAsciiUpper(region[1])) {
        region = QStringLiteral("ZZ");  // the code for an unknown region
    }
    QString key;
    key.append(QChar(u'A' + random.bounded(26)));
    key.append(u'-').append(region).append(u'-');
    for (int i = 0; i < 10; ++i) {
        key.append(QChar(u'0' + random.bounded(10)));
    }
    defaults.setValue(applicationKeyKey, key);
    return key;
}

}  // namespace Analytics
}  // namespace sorvela
