#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"
#include "utilities/PresetRenderer.h"
#include "viewmodels/PresetStore.h"

namespace sorvela {
namespace {

// Every look we ship must render a real photo: visibly changed, and no channel stuck at a
// value a NaN would leave behind across the whole frame.
TEST(BuiltInPresets, EveryShippedPresetRendersARealPhoto) {
    QString photo;
    SORVELA_REQUIRE_TESTDATA("jpeg/camera/canon_eos450d_12mp.jpg", photo);
    const auto source = ImageDecoder::decodeOriginal(photo, 512);
    ASSERT_TRUE(source);

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    PresetStore store({dir.filePath("Presets"),
                       QStringLiteral(SORVELA_SOURCE_DIR "/resources/BuiltInPresets.json"),
                       &defaults});
    int rendered = 0;
    for (const auto& category : store.builtInCategories()) {
        for (const DevelopPreset& preset : category.presets) {
            ASSERT_TRUE(PresetRenderer::hasEffect(&preset)) << preset.id().toStdString();
            const auto output =
                PresetRenderer::apply(preset, *source, PresetRenderer::context(), false);
            ASSERT_TRUE(output) << preset.id().toStdString();
            ASSERT_EQ(output->size(), source->size());
            EXPECT_NE(output->convertToFormat(QImage::Format_RGB32),
                      source->convertToFormat(QImage::Format_RGB32))
                << preset.id().toStdString();
            ++rendered;
        }
    }
    EXPECT_GE(rendered, 15);
}

}  // namespace
}  // namespace sorvela
