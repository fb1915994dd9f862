#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

namespace sorvela {

// A usage-analytics client: started once with the app's key, then records named events.
// Whether anything is sent is up to the implementation; the app's default sends
// nothing unless an endpoint has been configured.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void initialize(const QString& key) = 0;
    virtual void track(const QString& name, const QVariantMap& properties) = 0;

    // The client the app uses; tests install a recording one.
    static AnalyticsClient& shared();
    static void setShared(std::shared_ptr<AnalyticsClient> client);
};

// Posts events as JSON to the URL in the user default "analyticsEndpoint". Without that
// setting it sends nothing anywhere.
class HttpAnalyticsClient : public AnalyticsClient {
public:
    void initialize(const QString& key) override;
    void track(const QString& name, const QVariantMap& properties) override;

private:
    QString key_;
};

}  // namespace sorvela
