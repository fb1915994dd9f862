/*
 * Keeps one process-wide analytics client behind a mutex and creates the HTTP client on first use.
 * track checks its preconditions and serialises the event to compact JSON on the calling thread.
 * It then hands the request to the main thread, where one network manager sends it.
 */
#include "platform/AnalyticsClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <mutex>

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

namespace sorvela {

namespace {
std::mutex clientMutex;
std::shared_ptr<AnalyticsClient> sharedClient;
}  // namespace

AnalyticsClient& AnalyticsClient::shared() {
    std::lock_guard lock(clientMutex);
    if (!sharedClient) {
        sharedClient = std::make_shared<HttpAnalyticsClient>();
    }
    return *sharedClient;
}

void AnalyticsClient::setShared(std::shared_ptr<AnalyticsClient> client) {
    std::lock_guard lock(clientMutex);
    sharedClient = std::move(client);
}

void HttpAnalyticsClient::initialize(const QString& key) { key_ = key; }

void HttpAnalyticsClient::track(const QString& name, const QVariantMap& properties) {
    const auto endpoint = UserDefaults::standard().stringValue(QStringLiteral("analyticsEndpoint"));
    // Nothing is sent before initialize gives a non-empty key, or while the endpoint default is
    // missing or empty.
    if (!endpoint || endpoint->isEmpty() || key_.isEmpty()) {
        return;
    }
    const QUrl url(*endpoint);
    // Only a valid https URL is used; an http URL or a malformed string drops the event silently.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        return;
    }
    QJsonObject event{{QStringLiteral("key"), key_},
                      {QStringLiteral("event"), name},
                      {QStringLiteral("properties"), QJsonObject::fromVariantMap(properties)}};
    const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);
    MainThread::post([url, body] {
        // Created once, on the main thread, and parented to the application object.
        static auto* network = new QNetworkAccessManager(QCoreApplication::instance());
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network->post(request, body);
        // The reply is deleted once finished; its result is never read.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
}

}  // namespace sorvela
