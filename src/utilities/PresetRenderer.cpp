/*
 * Applies develop presets to images and caches both colour cubes and rendered previews. Each
 * preset's per-colour work goes into a ColorCube built through presetColor, kept per revision in a
 * locked store of bounded size. Beside it, each revision keeps one more cube, folded for the last
 * colour space other than sRGB that was used. render first tries the preview cache, keyed by
 * revision, size and path. On a miss it runs apply, which builds a FilterChain from filterSettings
 * and fills the output strip by strip, checking for cancellation between strips. The new entry
 * then replaces the one the slot held before.
 */
#include "utilities/PresetRenderer.h"

#include <QColorTransform>
#include <QHash>

#include <algorithm>
#include <deque>

#include "models/DevelopPreset.h"
#include "platform/Locked.h"
#include "platform/PixelMemory.h"
#include "platform/TaskExecutor.h"
#include "utilities/ImageCache.h"
#include "utilities/PresetColor.h"

namespace sorvela {

namespace {

// Guarded by the lock in cubes(). tables and order hold the same revisions, and converted holds
// only revisions that are also in tables.
struct CubeStore {
    QHash<QUuid, std::shared_ptr<const ColorCube>> tables;
    std::deque<QUuid> order;  // revisions in the order their tables were first stored
    // A revision's table folded for pixels of another colour space than sRGB (wide-gamut
    // photos), kept for the last such space and dropped with the revision's table.
    QHash<QUuid, std::pair<QColorSpace, std::shared_ptr<const ColorCube>>> converted;
};

// A function-local static, created on first use and shared by all threads through its lock.
Locked<CubeStore>& cubes() {
    static Locked<CubeStore> store;
    return store;
}

// The cache key last rendered for each slot, so a new rendering of a photo at one
// size can drop the one it replaces.
Locked<QHash<QString, QString>>& latestKeys() {
    static Locked<QHash<QString, QString>> keys;
    return keys;
}

bool lookHasEffect(const PresetLook& look) { return !look.isIdentity(); }

// The cube of `cube` for pixels encoded in `space`: each grid colour goes to sRGB, where
// the look's table is defined, through the table, and back. Folding the conversions into
// the table keeps the per-pixel cost of a wide-gamut photo equal to that of an sRGB one.
std::shared_ptr<const ColorCube> convertedCube(
    const std::shared_ptr<const ColorCube>& cube, const QColorSpace& space,
    ColorCube::Resolution resolution = ColorCube::Resolution::full) {
    const QColorSpace sRGB(QColorSpace::SRgb);
    const QColorTransform toSRGB = space.transformationToColorSpace(sRGB);
    const QColorTransform fromSRGB = sRGB.transformationToColorSpace(space);
    // The transforms build their tables on first use; do that before threads share them.
    (void)toSRGB.map(QColor(Qt::gray));
    (void)fromSRGB.map(QColor(Qt::gray));
    return ColorCube::build([&](const ColorCube::Color& c) {
        const QColor inSRGB = toSRGB.map(QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])));
        const Float4 looked = cube->lookup(
            Float4{inSRGB.redF(), inSRGB.greenF(), inSRGB.blueF(), 0.0f});
        // The clamp keeps each value passed to QColor::fromRgbF within 0 … 1.
        const QColor back = fromSRGB.map(QColor::fromRgbF(std::clamp(looked[0], 0.0f, 1.0f),
                                                          std::clamp(looked[1], 0.0f, 1.0f),
                                                          std::clamp(looked[2], 0.0f, 1.0f)));
        return ColorCube::Color{back.redF(), back.greenF(), back.blueF()};
    }, resolution);
}

std::shared_ptr<const ColorCube> presetCube(
    const DevelopPreset& preset, ColorCube::Resolution resolution = ColorCube::Resolution::full) {
    // Every grid colour goes through presetColor, so a pixel's per-colour cost comes down to one
    // table lookup.
    return ColorCube::build([&](const ColorCube::Color& c) {
        const RGBColor out = presetColor(preset, RGBColor{c[0], c[1], c[2]});
        return ColorCube::Color{out.red, out.green, out.blue};
    }, resolution);
}

bool isSRGB(const QColorSpace& space) {
    // A source with no valid colour space counts as sRGB, the same fallback outputColorSpace uses.
    return !space.isValid() || space == QColorSpace(QColorSpace::SRgb);
}

}  // namespace

// Function-local statics: one preview context and one export context, which differ only in the
// filter chain's precision.
const PresetRenderer::Context& PresetRenderer::context() {
    static const Context preview{FilterChain::Precision::preview};
    return preview;
}

const PresetRenderer::Context& PresetRenderer::exportContext() {
    static const Context exportQuality{FilterChain::Precision::exportQuality};
    return exportQuality;
}

ImageCache& PresetRenderer::cache() {
    static ImageCache presetCache(ImageCache::preset);
    return presetCache;
}

// A null preset has no effect. The look counts only at a non-zero amount; the light adjustments
// count whatever the amount.
bool PresetRenderer::hasEffect(const DevelopPreset* preset) {
    if (!preset) {
        return false;
    }
    const bool lookActs = preset->amount() != 0 && lookHasEffect(preset->look());
    const bool adjustmentsAct = preset->adjustments() && lookHasEffect(*preset->adjustments());
    return lookActs || adjustmentsAct;
}

QString PresetRenderer::slot(const QImage& source, const QString& path) {
    // A 1200 × 800 source gives "1200x800|" followed by the path. The slot leaves out the preset,
    // so every preset's render of one photo at one size shares it.
    return QStringLiteral("%1x%2|%3").arg(source.width()).arg(source.height()).arg(path);
}

QString PresetRenderer::cacheKey(const DevelopPreset& preset, const QImage& source,
                                 const QString& path) {
    // The revision comes first, upper-cased and without braces. The same revision, size and path
    // always give the same key, and a new revision gives a new one.
    return preset.revision().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('|') +
           slot(source, path);
}

std::optional<QImage> PresetRenderer::cached(const QImage& source, const DevelopPreset* preset,
                                             const QString& path) {
    // Without an effect the source itself is the result, and nothing goes into the cache.
    if (!hasEffect(preset)) {
        return source;
    }
    QImage image = cache().image(cacheKey(*preset, source, path));
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QImage PresetRenderer::render(const QImage& source, const DevelopPreset* preset,
                              const QString& path) {
    if (std::optional<QImage> hit = cached(source, preset, path)) {
        return *hit;
    }
    // Reaching this line means hasEffect held, so preset is not null. Previews use the preview
    // context and no sixteen-bit output.
    std::optional<QImage> rendered = apply(*preset, source, context(), false);
    if (!rendered) {
        // A failed or cancelled render falls back to the source and caches nothing.
        return source;
    }
    const QString key = cacheKey(*preset, source, path);
    cache().setImage(key, *rendered);
    // Under the lock, swaps in this slot's new key and returns the one it held before, empty when
    // the slot is new.
    const QString previous = latestKeys().withLock([&](QHash<QString, QString>& keys) {
        QString& entry = keys[slot(source, path)];
        return std::exchange(entry, key);
    });
    // Removes the slot's earlier render from another preset or revision, so a new rendering
    // replaces the old one in the cache rather than adding to it.
    if (!previous.isEmpty() && previous != key) {
        cache().remove(previous);
    }
    return *rendered;
}

QFuture<QImage> PresetRenderer::renderDetached(const QImage& source,
                                               std::optional<DevelopPreset> preset,
                                               const QString& path, std::stop_token token) {
    // A render stopped before it starts ends like one stopped midway: with the source,
    // so a caller never has to tell the two apart.
    return TaskExecutor::shared()
        .run(
            TaskPriority::userInitiated,
            [source, preset = std::move(preset), path] {
                // The preset is captured by value, so the pointer handed to render stays valid for
                // the whole task.
                return render(source, preset ? &*preset : nullptr, path);
            },
            std::move(token))
        .onCanceled([source] { return source; });
}

std::shared_ptr<const ColorCube> PresetRenderer::cubeData(const DevelopPreset& preset) {
    const QUuid revision = preset.revision();
    // QHash::value returns a null pointer for an unknown revision, so only a stored table takes
    // this early return.
    if (auto found = cubes().withLock([&](CubeStore& store) { return store.tables.value(revision); })) {
        return found;
    }
    // Built outside the lock: two threads may build the same table at once, and both
    // get correct data; the second store only replaces the first.
    auto cube = presetCube(preset);
    cubes().withLock([&](CubeStore& store) {
        // Only a revision new to the store joins the order, so storing it again never lists it
        // twice.
        if (!store.tables.contains(revision)) {
            store.order.push_back(revision);
        }
        store.tables.insert(revision, cube);
        // Eviction runs oldest first, by when a revision was first stored rather than by last use,
        // and drops the revision's converted table with it.
        while (store.order.size() > std::size_t(maximumCubes)) {
            store.converted.remove(store.order.front());
            store.tables.remove(store.order.front());
            store.order.pop_front();
        }
    });
    return cube;
}

std::shared_ptr<const ColorCube> PresetRenderer::cubeData(const DevelopPreset& preset,
                                                          const QColorSpace& space) {
    std::shared_ptr<const ColorCube> cube = cubeData(preset);
    if (isSRGB(space)) {
        return cube;
    }
    const QUuid revision = preset.revision();
    // One converted table is kept per revision. A hit needs the same colour space; another space
    // builds a new table, which replaces the old one.
    auto found = cubes().withLock([&](CubeStore& store) -> std::shared_ptr<const ColorCube> {
        const auto entry = store.converted.constFind(revision);
        return entry != store.converted.constEnd() && entry->first == space ? entry->second
                                                                            : nullptr;
    });
    if (found) {
        return found;
    }
    auto converted = convertedCube(cube, space);
    cubes().withLock([&](CubeStore& store) {
        // Stored only while the revision's own table is still in the store, so no converted table
        // outlives its revision.
        if (store.tables.contains(revision)) {
            store.converted.insert(revision, {space, converted});
        }
    });
    return converted;
}

std::shared_ptr<const ColorCube> PresetRenderer::buildCube(const DevelopPreset& preset,
                                                          const QColorSpace& space,
                                                          ColorCube::Resolution resolution) {
    // Builds fresh tables at the requested resolution and leaves the store alone.
    std::shared_ptr<const ColorCube> cube = presetCube(preset, resolution);
    return isSRGB(space) ? cube : convertedCube(cube, space, resolution);
}

bool PresetRenderer::hasCube(const QUuid& revision) {
    return cubes().withLock([&](CubeStore& store) { return store.tables.contains(revision); });
}

QColorSpace PresetRenderer::outputColorSpace(const QImage& source) {
    const QColorSpace space = source.colorSpace();
    return space.isValid() ? space : QColorSpace(QColorSpace::SRgb);
}

int PresetRenderer::rowsPerStrip(int width, int height) {
    // Images over 4 million pixels, such as 3000 × 2000 = 6 million, render in 512-row strips, so
    // cancellation is checked between strips; smaller images render in one strip.
    return qint64(width) * height > 4'000'000 ? 512 : height;
}

FilterChain::Settings PresetRenderer::filterSettings(const DevelopPreset& preset,
                                                    const QImage& source, const Context& context,
                                                    std::shared_ptr<const ColorCube> cube) {
    const double longSide = std::max(source.width(), source.height());
    const double amount = preset.amount();
    const PresetLook& look = preset.look();
    FilterChain::Settings settings;
    settings.precision = context.precision;
    // Strength scales with the preset amount and radius with the long side: a 4000-pixel long side
    // gives radius 16 for texture and 80 for clarity.
    settings.texture = {look.texture() * amount * 0.6, longSide * 0.004};
    settings.clarity = {look.clarity() * amount * 0.8, longSide * 0.02};
    // A cube passed in by the caller wins; otherwise the stored cube for the photo's colour space
    // is used.
    settings.cube = cube ? std::move(cube) : cubeData(preset, outputColorSpace(source));
    // Vignette and grain apply only at a positive amount, and their strength scales with it.
    if (amount > 0) {
        if (const auto& vignette = look.vignette()) {
            settings.vignette =
                FilterChain::Vignette{vignette->amount * amount, vignette->midpoint, vignette->feather};
        }
        if (const auto& grain = look.grain()) {
            settings.grain = FilterChain::Grain{grain->amount * amount, grain->size};
        }
    }
    return settings;
}

std::optional<QImage> PresetRenderer::apply(const DevelopPreset& preset, const QImage& source,
                                            const Context& context, bool sixteenBit) {
    return apply(preset, source, context, sixteenBit, nullptr);
}

std::optional<QImage> PresetRenderer::apply(const DevelopPreset& preset, const QImage& source,
                                            const Context& context, bool sixteenBit,
                                            std::shared_ptr<const ColorCube> cube) {
    // A null source or a cancelled task gives nothing; render then falls back to the source.
    if (source.isNull() || CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    const int width = source.width();
    const int height = source.height();
    const QColorSpace space = outputColorSpace(source);
    const FilterChain chain(source, filterSettings(preset, source, context, std::move(cube)));

    if (!chain.isValid() || CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    // Allocating the output can fail for a large image; that gives nothing rather than a null
    // image.
    QImage output = PixelMemory::image(width, height, FilterChain::outputFormat(sixteenBit));
    if (output.isNull()) {
        return std::nullopt;
    }
    output.setColorSpace(space);
    const int strip = rowsPerStrip(width, height);
    // Each strip covers min(strip, height − y) rows: a height of 1200 with 512-row strips renders
    // 512, 512 and then 176 rows.
    for (int y = 0; y < height; y += strip) {
        if (CurrentTask::isCancelled()) {
            return std::nullopt;
        }
        chain.render(output, y, std::min(strip, height - y));
    }
    return output;
}

}  // namespace sorvela
