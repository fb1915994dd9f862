#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include "models/FileURL.h"
#include "platform/AnalyticsClient.h"
#include "platform/UserDefaults.h"
#include "services/Analytics.h"
#include "services/CopyService.h"
#include "services/XMPService.h"
#include "support/TestSupport.h"

namespace sorvela {
namespace {

std::optional<Rating> ratingIn(const QString& sidecar) {
    return XMPService::rating(test::readFile(sidecar));
}

QByteArray packetRated(int rating, const QByteArray& marker) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
           "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"" +
           QByteArray::number(rating) + "\" xmp:Label=\"" + marker +
           "\"/></rdf:RDF></x:xmpmeta>";
}

TEST(CopySidecars, TravelWithRawFilesAndCarryTheirRating) {
    QTemporaryDir root;
    const QString card = root.filePath("card");
    const QString out = root.filePath("out");
    enum class Sidecar { none, fromSource, keptAtDestination, unreadableAtDestination };
    struct Case {
        QString name;
        int rating;
        bool sourceSidecar;
        Sidecar destinationBefore;
        bool alreadyCopied;
        // Expected:
        Sidecar destinationAfter;
        std::optional<int> sidecarRating;
        const char* outcome;  // "copied", "skipped" or "failed"
    };
    const QList<Case> cases{
        {"IMG_1.CR3", 3, true, Sidecar::none, false, Sidecar::fromSource, 3, "copied"},
        {"IMG_2.CR3", 3, true, Sidecar::keptAtDestination, false, Sidecar::keptAtDestination, 3, "copied"},
        {"IMG_3.CR3", 0, false, Sidecar::none, false, Sidecar::none, std::nullopt, "copied"},
        {"IMG_4.CR3", 2, false, Sidecar::none, false, Sidecar::fromSource, 2, "copied"},
        {"IMG_5.NEF", 4, false, Sidecar::keptAtDestination, true, Sidecar::keptAtDestination, 4, "skipped"},
        {"IMG_6.JPG", 5, false, Sidecar::none, false, Sidecar::none, std::nullopt, "copied"},
        {"IMG_7.CR3", 1, true, Sidecar::unreadableAtDestination, false, Sidecar::unreadableAtDestination, std::nullopt, "failed"},
    };
    QList<PhotoItem> items;
    QHash<QString, Rating> ratings;
    for (const Case& c : cases) {
        const QString photo = card + "/" + c.name;
        const QByteArray bytes = "photo " + c.name.toUtf8();
        test::writeFile(photo, bytes);
        items.append({photo, bytes.size(), std::nullopt});
        ratings.insert(FileURL::sidecarURL(photo), *Rating::fromRawValue(c.rating));
        if (c.sourceSidecar) {
            test::writeFile(FileURL::sidecarURL(photo), packetRated(0, "source"));
        }
        const QString destinationSidecar = FileURL::sidecarURL(out + "/" + c.name);
        if (c.destinationBefore == Sidecar::keptAtDestination) {
            test::writeFile(destinationSidecar, packetRated(0, "destination"));
        } else if (c.destinationBefore == Sidecar::unreadableAtDestination) {
            test::writeFile(destinationSidecar, "not xmp at all <<<");
        }
        if (c.alreadyCopied) {
            test::writeFile(out + "/" + c.name, bytes);
        }
    }
    const CopyService service;
    const auto plans = service.planNow(items, out, card, false, std::nullopt);
    const auto report = service.copy(plans, out, ratings, {}).result();

    QHash<QString, QString> failures;
    for (const auto& failure : report.failures) {
        failures.insert(failure.fileName, failure.reason);
    }
    int copied = 0;
    int skipped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString destination = out + "/" + c.name;
        const QString sidecar = FileURL::sidecarURL(destination);
        EXPECT_TRUE(QFileInfo::exists(destination));
        EXPECT_EQ(QFileInfo::exists(sidecar), c.destinationAfter != Sidecar::none);
        if (c.destinationAfter == Sidecar::fromSource || c.destinationAfter == Sidecar::keptAtDestination) {
            EXPECT_EQ(ratingIn(sidecar), Rating::fromRawValue(*c.sidecarRating));
        }
        if (c.destinationAfter == Sidecar::keptAtDestination) {
            EXPECT_TRUE(test::readFile(sidecar).contains("destination"));
        }
        if (c.destinationAfter == Sidecar::fromSource && c.sourceSidecar) {
            EXPECT_TRUE(test::readFile(sidecar).contains("source"));
        }
        if (c.destinationAfter == Sidecar::unreadableAtDestination) {
            EXPECT_EQ(test::readFile(sidecar), "not xmp at all <<<");
        }
        EXPECT_EQ(failures.contains(c.name), QString(c.outcome) == "failed");
        copied += QString(c.outcome) == "copied";
        skipped += QString(c.outcome) == "skipped";
    }
    EXPECT_FALSE(failures.value("IMG_7.CR3").isEmpty());
    EXPECT_EQ(report.copied, copied);
    EXPECT_EQ(report.skipped, skipped);
    EXPECT_TRUE(QDir(out).entryList({"*.partial"}).isEmpty());
}

// Remembers every event it is given.
class RecordingClient : public AnalyticsClient {
public:
    void initialize(const QString&) override {}
    void track(const QString& name, const QVariantMap& properties) override {
        std::lock_guard lock(mutex);
        events.append({name, properties});
    }
    std::mutex mutex;
    QList<std::pair<QString, QVariantMap>> events;
};

TEST(CopyUsageEvent, CountsCopiesWhileTheUserAllowsIt) {
    auto client = std::make_shared<RecordingClient>();
    AnalyticsClient::setShared(client);
    UserDefaults::standard().setValue(Analytics::enabledKey, true);
    Analytics::start();

    QTemporaryDir root;
    test::writeFile(root.filePath("card/IMG_1.JPG"), "jpeg");
    CopyService::Plan copy;
    copy.source = root.filePath("card/IMG_1.JPG");
    copy.destination = root.filePath("out/IMG_1.JPG");
    copy.size = 4;
    CopyService::Plan render;
    render.source = root.filePath("card/missing.JPG");
    render.destination = root.filePath("out/missing.jpg");
    render.action = CopyService::Plan::Action::render;
    QDir().mkpath(root.filePath("out"));
    const CopyService service;
    service.copy({}, root.filePath("out"), {}, {}).waitForFinished();
    service.copy({copy, render}, root.filePath("out"), {}, {}).waitForFinished();
    UserDefaults::standard().setValue(Analytics::enabledKey, false);
    service.copy({}, root.filePath("out"), {}, {}).waitForFinished();
    UserDefaults::standard().remove(Analytics::enabledKey);
    AnalyticsClient::setShared(nullptr);

    std::lock_guard lock(client->mutex);
    ASSERT_EQ(client->events.size(), 2);
    EXPECT_EQ(client->events[0].first, "photos_copied");
    EXPECT_EQ(client->events[0].second,
              QVariantMap({{"count", qint64(0)}, {"with_preset", false}}));
    EXPECT_EQ(client->events[1].second,
              QVariantMap({{"count", qint64(1)}, {"with_preset", true}}));
}

}  // namespace
}  // namespace sorvela
