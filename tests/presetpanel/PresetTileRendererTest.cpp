/*
 * Exercises the tile renderer on its own: requests keyed by tile, a cap on renders running at
 * once, replacement of a tile's older request by its newer one, withdrawal, delivery only while
 * the receiver lives, and how the amount scales the look. A warm preset and a 240 × 160 gradient
 * give every test a known input, and completion is found by polling the running and queued counts.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "models/DevelopPreset.h"
#include "support/TestSupport.h"
#include "utilities/PresetRenderer.h"
#include "utilities/PresetTileRenderer.h"

namespace sorvela {
namespace {

// Raises exposure and saturation so a full-amount render changes the centre pixel.
DevelopPreset warmPreset() {
    PresetSettings settings;
    settings.insert(QStringLiteral("Exposure2012"), PresetValue(0.8));
    settings.insert(QStringLiteral("Saturation"), PresetValue(40.0));
    return DevelopPreset(QStringLiteral("warm"), QStringLiteral("Warm"), std::nullopt, settings);
}

// Red is x, green is y and blue their mean, so pixels differ across the image and any adjustment
// shows.
QImage gradient() {
    QImage image(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x, y, (x + y) / 2));
        }
    }
    return image;
}

TEST(PresetTileRenderer, DeliversOnlyEachTilesNewestRequest) {
    PresetTileRenderer renderer(2);
    QObject receiver;
    const DevelopPreset preset = warmPreset();
    const QImage source = gradient();
    QHash<QString, QList<double>> delivered;

    // Forty tiles at one amount, then all of them again at another, as a slider drag does.
    for (double amount : {0.3, 0.9}) {
        // Eighty requests for forty keys: only the 0.9 batch may reach the callbacks.
        for (int tile = 0; tile < 40; ++tile) {
            const QString key = QString::number(tile);
            renderer.request(key, source, QStringLiteral("/photo.jpg"), preset, amount, &receiver,
                             [&delivered, key, amount](const QImage& image) {
                                 EXPECT_FALSE(image.isNull());
                                 delivered[key].append(amount);
                             });
        }
    }
    // One withdrawn tile hears nothing.
    renderer.withdraw(QStringLiteral("7"));

    ASSERT_TRUE(test::waitUntil([&] { return renderer.runningCount() == 0 && renderer.queuedCount() == 0; }, 20000));
    // The constructor's 2 is the cap the peak must respect.
    EXPECT_LE(renderer.peakRunning(), 2);
    EXPECT_FALSE(delivered.contains(QStringLiteral("7")));
    // Forty tiles minus the withdrawn "7" leaves 39, each hearing exactly once.
    EXPECT_EQ(delivered.size(), 39);
    for (auto it = delivered.cbegin(); it != delivered.cend(); ++it) {
        EXPECT_EQ(it.value(), QList<double>{0.9}) << it.key().toStdString();
    }
    // Tile tables stay out of the shared set the loupe renders from.
    EXPECT_FALSE(PresetRenderer::hasCube(preset.revision()));
}

TEST(PresetTileRenderer, RendersTheLookAndPassesNoEffectThrough) {
    PresetTileRenderer renderer(1);
    QObject receiver;
    const QImage source = gradient();
    QImage atFull;
    QImage atZero;
    renderer.request("a", source, "/p.jpg", warmPreset(), 1.0, &receiver,
                     [&](const QImage& image) { atFull = image; });
    // An amount below zero gives back the source unchanged, the same as zero.
    renderer.request("b", source, "/p.jpg", warmPreset(), -0.5, &receiver,
                     [&](const QImage& image) { atZero = image; });
    ASSERT_TRUE(test::waitUntil([&] { return !atFull.isNull() && !atZero.isNull(); }, 20000));
    EXPECT_EQ(atZero, source);
    EXPECT_EQ(atFull.size(), source.size());
    EXPECT_NE(atFull.pixel(120, 80), source.pixel(120, 80));
}

TEST(PresetTileRenderer, DropsResultsForAReceiverThatIsGone) {
    PresetTileRenderer renderer(1);
    bool called = false;
    {
        // The receiver is destroyed before its render ends, so its callback must never run.
        QObject receiver;
        renderer.request("a", gradient(), "/p.jpg", warmPreset(), 0.5, &receiver,
                         [&](const QImage&) { called = true; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return renderer.runningCount() == 0; }, 20000));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace sorvela
