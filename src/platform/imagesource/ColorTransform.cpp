#include "platform/imagesource/ColorTransform.h"

#include "platform/BandThreads.h"
#include "platform/Locked.h"

#include <lcms2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

namespace sorvela::ColorTransform {
namespace {

using Key = std::tuple<QByteArray, int, QByteArray>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::shared_ptr<void>;

struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

Profile openProfile(const QByteArray& icc) {
    if (icc.isEmpty()) {
        return Profile(cmsCreate_sRGBProfile());
    }
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

cmsUInt32Number lcmsFormat(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::gray:
            return TYPE_GRAY_8;
        case PixelLayout::bgrx:
            return TYPE_BGRA_8;
        case PixelLayout::cmyk:
            return TYPE_CMYK_8;
        case PixelLayout::invertedCmyk:
            return TYPE_CMYK_8_REV;
    }
    return TYPE_BGRA_8;
}

Transform build(const QByteArray& sourceProfile, PixelLayout layout,
                const QByteArray& targetProfile) {
    const Profile source = openProfile(sourceProfile);
    const Profile target = openProfile(targetProfile);
    if (!source || !target) {
        return nullptr;
    }
    // The profile must describe the pixels we hand it (a grey profile for grey pixels).
    const cmsColorSpaceSignature expected = layout == PixelLayout::gray   ? cmsSigGrayData
                                            : layout == PixelLayout::bgrx ? cmsSigRgbData
                                                                          : cmsSigCmykData;
    if (cmsGetColorSpace(source.get()) != expected ||
        cmsGetColorSpace(target.get()) != cmsSigRgbData) {
        return nullptr;
    }
    // No per-transform cache: one transform serves many decoding threads at once.
    // Copying alpha writes the 0xFF filler of RGB32 sources through unchanged.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (layout == PixelLayout::bgrx) {
        flags |= cmsFLAGS_COPY_ALPHA;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), lcmsFormat(layout), target.get(),
                                                 TYPE_BGRA_8, INTENT_PERCEPTUAL, flags);
    if (!transform) {
        return nullptr;
    }
    return Transform(transform, TransformDeleter());
}

Transform cachedTransform(const QByteArray& sourceProfile, PixelLayout layout,
                          const QByteArray& targetProfile) {
    // A handful of profile pairs exist in practice (the camera's few spaces into one
    // display); the bound only guards against a folder of oddly profiled files.
    static Locked<std::map<Key, Transform>> cache;
    constexpr size_t maximumEntries = 64;
    const Key key{sourceProfile, int(layout), targetProfile};
    if (auto found = cache.withLock([&](auto& map) -> Transform {
            auto it = map.find(key);
            return it == map.end() ? nullptr : it->second;
        })) {
        return found;
    }
    Transform transform = build(sourceProfile, layout, targetProfile);
    if (transform) {
        cache.withLock([&](auto& map) {
            if (map.size() >= maximumEntries) {
                map.clear();
            }
            map.emplace(key, transform);
        });
    }
    return transform;
}

}  // namespace

bool convert(const QByteArray& sourceProfile, PixelLayout layout, const uchar* source,
             qsizetype sourceStride, const QByteArray& targetProfile, uchar* target,
             qsizetype targetStride, int width, int height) {
    const Transform transform = cachedTransform(sourceProfile, layout, targetProfile);
    if (!transform) {
        return false;
    }
    if (layout != PixelLayout::bgrx) {
        // Sources without a filler byte leave the target's fourth byte untouched.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<quint32*>(target + y * targetStride);
            std::fill(row, row + width, 0xFF000000u);
        }
    }
    const auto convertRows = [&](int first, int count) {
        cmsDoTransformLineStride(transform.get(), source + first * sourceStride,
                                 target + first * targetStride, cmsUInt32Number(width),
                                 cmsUInt32Number(count), cmsUInt32Number(sourceStride),
                                 cmsUInt32Number(targetStride), 0, 0);
    };
    // A full-resolution photo takes lcms2 a few hundred milliseconds on one core, and
    // the loupe waits for it; bands on their own threads share that out.
    constexpr qint64 pixelsPerBand = 1'000'000;
    const int bands =
        int(std::clamp<qint64>(qint64(width) * height / pixelsPerBand, 1,
                               std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
    const int rowsPerBand = (height + bands - 1) / bands;
    BandThreads::run((height + rowsPerBand - 1) / rowsPerBand, [&](int band) {
        const int first = band * rowsPerBand;
        convertRows(first, std::min(rowsPerBand, height - first));
    });
    return true;
}

QByteArray profileOf(const QColorSpace& space) {
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) {
        return {};
    }
    return space.iccProfile();
}

}  // namespace sorvela::ColorTransform
