#pragma once

#include <QColorSpace>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

#include "platform/CurrentTask.h"
#include "utilities/ColorCube.h"
#include "utilities/FilterChain.h"

namespace sorvela {

class DevelopPreset;
class ImageCache;

// Turns a decoded image into the same image seen through a develop preset: local
// contrast for the look's texture and clarity, one colour cube carrying the look and
// the photo's light adjustments, then vignette and grain.
//
// Previews (the loupe, the preset panel's tiles) go through a shared cache that keeps
// one rendering per photo and size; export and share render once, at higher working
// precision and optionally 16 bits per channel. All state is process-wide and every
// operation may be called from any thread.
class PresetRenderer {
public:
    // How a render works between steps. Previews clamp between steps as an 8-bit
    // working format would; export keeps the overshoot for 16-bit output.
    struct Context {
        FilterChain::Precision precision;
    };
    static const Context& context();
    static const Context& exportContext();

    // The cache of rendered previews: "preset", 120 MB, at most 6 images.
    static ImageCache& cache();

    // False for no preset, and for a preset whose look does nothing (amount 0 or an
    // identity look) and whose light adjustments are absent or do nothing.
    static bool hasEffect(const DevelopPreset* preset);

    // The source itself for a preset without effect; else the cached rendering of
    // this preset revision for this photo and size, or nothing. Cheap.
    static std::optional<QImage> cached(const QImage& source, const DevelopPreset* preset,
                                        const QString& path);

    // Renders a preview (8 bits) and caches it, replacing the photo's previous
    // rendering at this size. Gives the source unchanged when the current task is
    // cancelled during the render.
    static QImage render(const QImage& source, const DevelopPreset* preset, const QString& path);

    // `render` on the shared executor at user-initiated priority. `token` (the caller's
    // own by default) is the work's token: stopping it cancels the render, which ends
    // at its next check and yields the source; stopped before the work starts, the
    // work is skipped and the future yields the source too.
    static QFuture<QImage> renderDetached(const QImage& source,
                                          std::optional<DevelopPreset> preset,
                                          const QString& path,
                                          std::stop_token token = CurrentTask::token());

    // Renders `source` through `preset` without touching the render cache: an image of
    // the source's size in Format_RGB32, or Format_RGBX64 when `sixteenBit`. Nothing
    // when the current task is cancelled (checked before the output is made and
    // before every strip) or the output cannot be allocated. Callers apply the
    // no-effect test themselves.
    static std::optional<QImage> apply(const DevelopPreset& preset, const QImage& source,
                                       const Context& context, bool sixteenBit);
    // `apply` with a colour cube the caller keeps itself (the preset tiles keep their own
    // small set, so a panel of tiles never pushes the loupe's tables out of the shared one).
    static std::optional<QImage> apply(const DevelopPreset& preset, const QImage& source,
                                       const Context& context, bool sixteenBit,
                                       std::shared_ptr<const ColorCube> cube);

    // The filter chain a preset asks for on `source`: texture (amount × 0.6, radius 0.4 %
    // of the long side) and clarity (amount × 0.8, radius 2 %) scaled by the preset's
    // amount, the preset's colour table, and at amounts above 0 its vignette and grain.
    static FilterChain::Settings filterSettings(const DevelopPreset& preset, const QImage& source,
                                                const Context& context,
                                                std::shared_ptr<const ColorCube> cube = nullptr);

    // The colour cube of a preset, built once per revision and kept for the 48 most
    // recently built revisions (the oldest built goes first, however recently used).
    static std::shared_ptr<const ColorCube> cubeData(const DevelopPreset& preset);
    // The same table for pixels encoded in `space` rather than sRGB: the conversion to
    // sRGB and back is folded into the table, which is kept with the revision's.
    static std::shared_ptr<const ColorCube> cubeData(const DevelopPreset& preset,
                                                     const QColorSpace& space);
    static bool hasCube(const QUuid& revision);
    // A new colour cube of the preset for pixels encoded in `space`, kept nowhere.
    static std::shared_ptr<const ColorCube> buildCube(
        const DevelopPreset& preset, const QColorSpace& space,
        ColorCube::Resolution resolution = ColorCube::Resolution::full);
    static constexpr int maximumCubes = 48;

    // "<width>x<height>|<path>": one photo at one decoded size.
    static QString slot(const QImage& source, const QString& path);
    // "<REVISION>|<slot>", the revision in upper-case hexadecimal with hyphens.
    static QString cacheKey(const DevelopPreset& preset, const QImage& source,
                            const QString& path);

    // The source's colour space when it has one, else sRGB.
    static QColorSpace outputColorSpace(const QImage& source);
    // Images above 4,000,000 pixels render in strips of 512 rows to bound the memory
    // of one render; smaller ones in one piece.
    static int rowsPerStrip(int width, int height);

    PresetRenderer() = delete;
};

}  // namespace sorvela
