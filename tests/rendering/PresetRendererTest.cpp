/*
 * Checks PresetRenderer from colour table to cached image. Presets without effect must hand back
 * the source image itself and build or cache nothing. Colour tables blend the look by the preset's
 * amount before the light adjustments, are kept per revision in a bounded cache where a hit does
 * not refresh an entry's age, and are kept separately for wide-gamut spaces. Rendered images are
 * cached under a key of revision, size and photo path, one per photo and size. Large renders go in
 * strips, cancellation falls back to the source, and real presets are rendered on a real photo.
 * The renderer's caches are shared by all tests in this file.
 */
#include <QColorSpace>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "models/DevelopPreset.h"
#include "platform/CurrentTask.h"
#include "support/TestSupport.h"
#include "utilities/ImageCache.h"
#include "utilities/ImageDecoder.h"
#include "utilities/PresetRenderer.h"

namespace sorvela {
namespace {

const QString photoPath = QStringLiteral("/photos/DSC_0001.jpg");

DevelopPreset presetOf(PresetSettings settings) {
    return DevelopPreset(QStringLiteral("test.xmp"), QStringLiteral("Test"), std::nullopt,
                         std::move(settings));
}

DevelopPreset brighter() { return presetOf({{"Exposure2012", 1.0}}); }

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A null image from the cache means the key is absent.
bool hasCachedImage(const QString& key) { return !PresetRenderer::cache().image(key).isNull(); }

TEST(PresetRenderer, PresetsWithoutEffectGiveTheSourceItselfAndCacheNothing) {
    const QImage source = filled(40, 30, qRgb(90, 120, 150));
    const DevelopPreset identity = presetOf({});
    const DevelopPreset atZero = brighter().atAmount(0);
    struct Case {
        const char* name;
        const DevelopPreset* preset;
    };
    const Case cases[] = {{"no preset", nullptr}, {"identity look", &identity}, {"amount 0", &atZero}};
    // Counting before and after shows that none of the three cases stores an image.
    const int cachedBefore = PresetRenderer::cache().count();
    for (const Case& c : cases) {
        EXPECT_FALSE(PresetRenderer::hasEffect(c.preset)) << c.name;
        const std::optional<QImage> hit = PresetRenderer::cached(source, c.preset, photoPath);
        ASSERT_TRUE(hit.has_value()) << c.name;
        // QImage::cacheKey is equal only for images that share the same data, so equality shows
        // that the source itself came back.
        EXPECT_EQ(hit->cacheKey(), source.cacheKey()) << c.name;
        EXPECT_EQ(PresetRenderer::render(source, c.preset, photoPath).cacheKey(), source.cacheKey())
            << c.name;
        if (c.preset) {
            EXPECT_FALSE(PresetRenderer::hasCube(c.preset->revision())) << c.name;
        }
    }
    EXPECT_EQ(PresetRenderer::cache().count(), cachedBefore);
}

TEST(PresetRenderer, AmountZeroWithLightAdjustmentsStillRendersTheAdjustments) {
    LightAdjustments adjustments;
    adjustments.set(LightAdjustments::Slider::exposure, 1.0);
    // The look at amount 0 contributes nothing, yet the combined preset still has an effect
    // through its exposure adjustment.
    const auto preset = DevelopPreset::combining(presetOf({{"Saturation", -100.0}}).atAmount(0),
                                                 adjustments);
    ASSERT_TRUE(preset.has_value());
    EXPECT_TRUE(PresetRenderer::hasEffect(&*preset));

    // The table holds the adjustments alone: greys get brighter and colours keep
    // their saturation, as the look at amount 0 does nothing.
    const auto cube = PresetRenderer::cubeData(*preset);
    // Grid index 16 on red is 0.5; green staying 0 shows that the look's desaturation was not
    // applied, and red above 0.6 shows the exposure raised it.
    const float* red = cube->entry(ColorCube::index(16, 0, 0));
    const RGBColor expected = preset->adjustments()->apply({0.5, 0, 0});
    EXPECT_NEAR(red[0], expected.red, 1e-6);
    EXPECT_NEAR(red[1], 0.0, 1e-6);
    EXPECT_GT(red[0], 0.6);
}

TEST(PresetRenderer, CubeBlendsTheLookByAmountThenAppliesAdjustments) {
    const DevelopPreset full = presetOf({{"Exposure2012", 0.5}, {"Saturation", -50.0}});
    const float grid[][3] = {{0, 0, 0}, {32, 0, 0}, {0, 1, 0}, {10, 20, 30}, {32, 32, 32}};
    for (const double amount : {1.0, 0.5}) {
        const DevelopPreset preset = full.atAmount(amount);
        const auto cube = PresetRenderer::cubeData(preset);
        for (const auto& g : grid) {
            const RGBColor in{g[0] / 32.0, g[1] / 32.0, g[2] / 32.0};
            const RGBColor looked = preset.look().apply(in);
            // Each entry is the input moved toward the look's output by the amount; at 1.0 that is
            // the look alone, at 0.5 halfway.
            const RGBColor expected{in.red + (looked.red - in.red) * amount,
                                    in.green + (looked.green - in.green) * amount,
                                    in.blue + (looked.blue - in.blue) * amount};
            const float* entry = cube->entry(ColorCube::index(int(g[0]), int(g[1]), int(g[2])));
            EXPECT_NEAR(entry[0], expected.red, 1e-6) << amount;
            EXPECT_NEAR(entry[1], expected.green, 1e-6) << amount;
            EXPECT_NEAR(entry[2], expected.blue, 1e-6) << amount;
            EXPECT_EQ(entry[3], 1.0f);
        }
    }
}

TEST(PresetRenderer, TheFortyNinthCubeEvictsTheFirstStoredEvenWhenJustUsed) {
    const DevelopPreset base = brighter();
    std::vector<DevelopPreset> revisions;
    // Each atAmount call gives a distinct revision, so there are maximumCubes + 1 separate tables
    // to store.
    for (int i = 0; i < PresetRenderer::maximumCubes + 1; ++i) {
        revisions.push_back(base.atAmount(0.5 + i * 0.001));
    }
    // Storing maximumCubes fresh tables pushes out anything earlier tests left, so revisions[0] is
    // the oldest entry from here on.
    for (int i = 0; i < PresetRenderer::maximumCubes; ++i) {
        PresetRenderer::cubeData(revisions[i]);
    }
    // Fetching revisions[0] again returns the same stored table but does not make it younger.
    const auto first = PresetRenderer::cubeData(revisions[0]);  // a hit: order unchanged
    EXPECT_EQ(PresetRenderer::cubeData(revisions[0]), first);
    EXPECT_TRUE(PresetRenderer::hasCube(revisions[0].revision()));

    // One table past the limit evicts revisions[0] despite its recent use, while revisions[1],
    // stored next, survives.
    PresetRenderer::cubeData(revisions.back());
    EXPECT_FALSE(PresetRenderer::hasCube(revisions[0].revision()));
    EXPECT_TRUE(PresetRenderer::hasCube(revisions[1].revision()));
    EXPECT_TRUE(PresetRenderer::hasCube(revisions.back().revision()));
}

TEST(PresetRenderer, WideGamutTablesAreKeptWithTheRevision) {
    const DevelopPreset preset = brighter();
    const QColorSpace p3(QColorSpace::DisplayP3);
    const auto srgb = PresetRenderer::cubeData(preset);
    // sRGB and an invalid, untagged space both resolve to the plain table object for the revision.
    EXPECT_EQ(PresetRenderer::cubeData(preset, QColorSpace(QColorSpace::SRgb)), srgb);
    EXPECT_EQ(PresetRenderer::cubeData(preset, QColorSpace()), srgb);
    // Display P3 gets its own table object, which a second request returns from the cache.
    const auto converted = PresetRenderer::cubeData(preset, p3);
    EXPECT_NE(converted, srgb);
    EXPECT_EQ(PresetRenderer::cubeData(preset, p3), converted);

    // Saturated P3 red lies outside sRGB: its table entry differs from the sRGB one,
    // while greys, which both spaces share, agree.
    const int red = ColorCube::index(32, 0, 0);
    // Green is the channel checked on full red: between the two spaces it moves by more than 0.01.
    EXPECT_GT(std::abs(converted->entry(red)[1] - srgb->entry(red)[1]), 0.01);
    const int grey = ColorCube::index(16, 16, 16);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(converted->entry(grey)[c], srgb->entry(grey)[c], 0.01);
    }
}

TEST(PresetRenderer, KeepsOneRenderingPerPhotoAndSize) {
    const QImage large = filled(64, 48, qRgb(100, 100, 100));
    const QImage small = filled(32, 24, qRgb(100, 100, 100));
    const DevelopPreset a = brighter();
    const DevelopPreset b = a.atAmount(0.5);

    // The first render stores its result, and both cached() and a second render return that same
    // image.
    const QImage first = PresetRenderer::render(large, &a, photoPath);
    EXPECT_TRUE(hasCachedImage(PresetRenderer::cacheKey(a, large, photoPath)));
    EXPECT_EQ(PresetRenderer::cached(large, &a, photoPath)->cacheKey(), first.cacheKey());
    EXPECT_EQ(PresetRenderer::render(large, &a, photoPath).cacheKey(), first.cacheKey());

    // A new revision for the same photo and size replaces the old entry rather than adding a
    // second.
    PresetRenderer::render(large, &b, photoPath);
    EXPECT_FALSE(hasCachedImage(PresetRenderer::cacheKey(a, large, photoPath)));
    EXPECT_TRUE(hasCachedImage(PresetRenderer::cacheKey(b, large, photoPath)));

    // A different size is a separate key, so the large rendering of b stays beside the small one
    // of a.
    PresetRenderer::render(small, &a, photoPath);
    EXPECT_TRUE(hasCachedImage(PresetRenderer::cacheKey(b, large, photoPath)));
    EXPECT_TRUE(hasCachedImage(PresetRenderer::cacheKey(a, small, photoPath)));

    // The key joins the revision's UUID, upper case and without braces, the size as WxH, and the
    // photo path, each separated by '|'; the UUID is 36 characters, so the first '|' sits at index
    // 36.
    EXPECT_EQ(PresetRenderer::cacheKey(a, large, photoPath),
              a.revision().toString(QUuid::WithoutBraces).toUpper() + "|64x48|" + photoPath);
    EXPECT_EQ(PresetRenderer::cacheKey(a, large, photoPath).indexOf('|'), 36);
}

TEST(PresetRenderer, ExposureOnMidGreyMatchesTheLookWithinOneLevel) {
    const DevelopPreset preset = brighter();
    const RGBColor grey = preset.look().apply({128 / 255.0, 128 / 255.0, 128 / 255.0});
    // The reference level is the look applied to 128/255 and rounded to 8 bits; each channel of
    // the output may differ from it by one level.
    const int expected = int(std::lround(grey.red * 255));
    struct Case {
        const char* name;
        QColorSpace space;
        bool sixteenBit;
    };
    const Case cases[] = {
        {"untagged", QColorSpace(), false},
        {"sRGB", QColorSpace(QColorSpace::SRgb), false},
        {"sRGB, 16 bits", QColorSpace(QColorSpace::SRgb), true},
        // Display P3 shares sRGB's white and tone curve: its greys stay greys.
        {"Display P3", QColorSpace(QColorSpace::DisplayP3), false},
    };
    for (const Case& c : cases) {
        QImage source = filled(40, 30, qRgb(128, 128, 128));
        source.setColorSpace(c.space);
        const auto out = PresetRenderer::apply(preset, source, PresetRenderer::context(), c.sixteenBit);
        ASSERT_TRUE(out.has_value()) << c.name;
        EXPECT_EQ(out->size(), source.size());
        EXPECT_EQ(out->format(), c.sixteenBit ? QImage::Format_RGBX64 : QImage::Format_RGB32);
        const QColor centre = out->pixelColor(20, 15);
        EXPECT_NEAR(centre.red(), expected, 1) << c.name;
        EXPECT_NEAR(centre.green(), expected, 1) << c.name;
        EXPECT_NEAR(centre.blue(), expected, 1) << c.name;
        // The output keeps the source's colour space, and an untagged source comes back tagged as
        // sRGB.
        EXPECT_EQ(out->colorSpace(), c.space.isValid() ? c.space : QColorSpace(QColorSpace::SRgb))
            << c.name;
    }
}

// A render above 4 MP goes in 512-row strips; joined, they must be exactly the image
// the same chain renders in one piece.
TEST(PresetRenderer, RenderInStripsIsByteIdenticalToOnePiece) {
    // 2001×2000 is 4,002,000 pixels, just above the 4 MP threshold, so apply takes the strip path.
    QImage source(2001, 2000, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            row[x] = qRgb((x / 7 + y) % 256, (y / 3) % 256, (x * 3 + y / 11) % 256);
        }
    }
    const DevelopPreset preset = presetOf({{"Exposure2012", 0.3},
                                           {"Contrast2012", 20.0},
                                           {"Texture", 40.0},
                                           {"Clarity2012", -30.0},
                                           {"PostCropVignetteAmount", 25.0},
                                           {"GrainAmount", 40.0}});
    const auto strips = PresetRenderer::apply(preset, source, PresetRenderer::context(), false);
    ASSERT_TRUE(strips.has_value());

    // The reference renders the same filter settings in one call over all rows.
    const FilterChain chain(source,
                            PresetRenderer::filterSettings(preset, source, PresetRenderer::context()));
    QImage whole(source.size(), QImage::Format_RGB32);
    chain.render(whole, 0, whole.height());
    // Equal bytesPerLine means a single memcmp over the whole buffer compares the same rows,
    // padding included.
    ASSERT_EQ(strips->bytesPerLine(), whole.bytesPerLine());
    EXPECT_EQ(std::memcmp(strips->constBits(), whole.constBits(), whole.sizeInBytes()), 0);
}

TEST(PresetRenderer, StripsAreUsedAboveFourMegapixels) {
    struct Case {
        int width, height, rows;
    };
    // 2000×2000 is exactly 4,000,000 pixels and renders whole; 10000×401 is over the threshold and
    // gets 512 rows even though it has only 401; 640×480 renders whole.
    const Case cases[] = {{2000, 2000, 2000}, {2001, 2000, 512}, {10000, 401, 512}, {640, 480, 480}};
    for (const Case& c : cases) {
        EXPECT_EQ(PresetRenderer::rowsPerStrip(c.width, c.height), c.rows)
            << c.width << "x" << c.height;
    }
}

TEST(PresetRenderer, CancellationGivesNothingAndRenderFallsBackToTheSource) {
    const QImage source = filled(40, 30, qRgb(128, 128, 128));
    const DevelopPreset preset = brighter();
    std::stop_source stop;
    stop.request_stop();
    {
        // The scope installs an already-stopped token for the work inside the block, so apply
        // gives nothing and render falls back to the source.
        CurrentTask::Scope scope(stop.get_token());
        EXPECT_FALSE(PresetRenderer::apply(preset, source, PresetRenderer::context(), false));
        EXPECT_EQ(PresetRenderer::render(source, &preset, photoPath).cacheKey(), source.cacheKey());
    }
    // A render that was stopped must not leave an image in the cache.
    EXPECT_FALSE(hasCachedImage(PresetRenderer::cacheKey(preset, source, photoPath)));

    QFuture<QImage> cancelled =
        PresetRenderer::renderDetached(source, preset, photoPath, stop.get_token());
    // Stopped before it starts, it yields the source as a render stopped midway does.
    EXPECT_EQ(cancelled.result().cacheKey(), source.cacheKey());
    EXPECT_FALSE(hasCachedImage(PresetRenderer::cacheKey(preset, source, photoPath)));

    // A default stop_token can never be stopped, so this render completes and its result is cached
    // under the preset's key.
    QFuture<QImage> rendered = PresetRenderer::renderDetached(source, preset, photoPath, {});
    const QImage image = rendered.result();
    EXPECT_NE(image.cacheKey(), source.cacheKey());
    EXPECT_EQ(PresetRenderer::cached(source, &preset, photoPath)->cacheKey(), image.cacheKey());
}

// Real presets on a real photo: every one builds a colour table of finite numbers (so
// no NaN reaches a pixel), renders an image of the source's size without crashing,
// and changes the photo exactly when it has an effect.
TEST(PresetRenderer, RealPresetsRenderARealPhoto) {
    QString presetFolder, photo;
    SORVELA_REQUIRE_TESTDATA("presets", presetFolder);
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/nikon_d3100_14mp.jpg", photo);
    const std::optional<QImage> source = ImageDecoder::decodeOriginal(photo, 480);
    ASSERT_TRUE(source.has_value());

    QStringList files;
    // Both preset folders are read, with files sorted by name, so the order of the loop does not
    // change from run to run.
    for (const QString& folder : {QStringLiteral("lrtemplate"), QStringLiteral("xmp")}) {
        const QDir dir(presetFolder + '/' + folder);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            files << dir.filePath(name);
        }
    }
    ASSERT_FALSE(files.isEmpty());
    int rendered = 0;
    for (const QString& file : files) {
        const DevelopPreset::LoadResult loaded = DevelopPreset::load(file);
        // Files that fail to load as a develop preset are skipped and do not count toward
        // rendered.
        if (!loaded) {
            continue;  // not a develop preset; the readers' own tests cover why
        }
        const DevelopPreset& preset = loaded.value();
        const auto cube = PresetRenderer::cubeData(preset);
        ASSERT_TRUE(std::all_of(cube->data().begin(), cube->data().end(),
                                [](float v) { return std::isfinite(v); }))
            << file.toStdString();
        for (const bool sixteenBit : {false, true}) {
            const auto out = PresetRenderer::apply(preset, *source, PresetRenderer::exportContext(),
                                                   sixteenBit);
            ASSERT_TRUE(out.has_value()) << file.toStdString();
            ASSERT_EQ(out->size(), source->size()) << file.toStdString();
            // The source is converted into the output's format so that a preset without effect can
            // be compared byte for byte; the bytes must differ exactly when the preset has an
            // effect.
            const QImage expectedLayout = source->convertToFormat(out->format());
            const bool same = std::memcmp(out->constBits(), expectedLayout.constBits(),
                                          out->sizeInBytes()) == 0;
            EXPECT_EQ(same, !PresetRenderer::hasEffect(&preset)) << file.toStdString();
        }
        ++rendered;
    }
    EXPECT_GT(rendered, 0);
}

}  // namespace
}  // namespace sorvela
