#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

#include "utilities/ColorCube.h"
#include "utilities/LowPassImage.h"

namespace sorvela {

// Our stand-in for the platform's image-filter chain, tailored to the one chain a
// develop preset needs: two local-contrast steps (texture, then clarity), a colour
// cube, a vignette and film grain. Everything is prepared once per image; `render`
// then runs one fused pass per row, in parallel over rows, with no allocation per
// pixel. Every output pixel is a function of its coordinate and the source alone, so
// rendering the image in strips gives exactly the bytes of one whole render.
class FilterChain {
public:
    // An unsharp mask: pixel + amount × (pixel − low-pass of the source). The low-pass
    // always comes from the source, not from the image a previous step made.
    struct LocalContrast {
        double amount = 0;
        double radius = 0;  // in full-size pixels
    };
    // An elliptical vignette with the image's proportions; negative amounts darken.
    struct Vignette {
        double amount = 0;  // −1 … 1
        double midpoint = 0;
        double feather = 0;
    };
    // Monochrome grain added to every channel.
    struct Grain {
        double amount = 0;
        double size = 0;
    };
    // How values travel between steps. The preview chain clamps them to 0…1 as an
    // 8-bit working format would; the export chain keeps the overshoot.
    enum class Precision { preview, exportQuality };

    struct Settings {
        LocalContrast texture;
        LocalContrast clarity;
        std::shared_ptr<const ColorCube> cube;  // none: colours pass unchanged
        std::optional<Vignette> vignette;
        std::optional<Grain> grain;
        Precision precision = Precision::preview;
    };

    // The output pixel format: Format_RGB32 (bytes B, G, R, ignored) for 8 bits, or
    // Format_RGBX64 (R, G, B, ignored as 16-bit numbers) for 16 bits.
    static QImage::Format outputFormat(bool sixteenBit);
    // Whether `image` carries more than 8 bits per channel.
    static bool isDeep(const QImage& image);

    // Prepares the chain for `source` (any format): converts it for reading, makes the
    // low-pass copies and the per-column tables. The work here is spread over the
    // shared executor.
    FilterChain(const QImage& source, Settings settings);
    ~FilterChain();
    FilterChain(const FilterChain&) = delete;
    FilterChain& operator=(const FilterChain&) = delete;

    int width() const;
    int height() const;
    // False when the source could not be read (empty, or no memory to convert it).
    bool isValid() const { return !source_.isNull(); }
    // True when some step changes pixels at all.
    bool hasEffect() const;

    // Renders rows [firstRow, firstRow + rowCount) into the same rows of `target`,
    // which has the source's size and an output format above.
    void render(QImage& target, int firstRow, int rowCount) const;

    // The radial ramp of the vignette for an image `height` pixels high (its radii
    // before the horizontal stretch to the image's proportions).
    struct VignetteGeometry {
        double innerRadius = 0;
        double outerRadius = 0;
        double strength = 0;
    };
    static VignetteGeometry vignetteGeometry(const Vignette& vignette, int height);
    // The grain cell size g and the largest value k the grain adds or takes away.
    struct GrainGeometry {
        double cellSize = 0;
        double strength = 0;
    };
    static GrainGeometry grainGeometry(const Grain& grain, int longSide);

private:
    struct Tables;
    template <class In, class Out>
    void renderRows(QImage& target, int begin, int end) const;

    QImage source_;
    Settings settings_;
    std::optional<LowPassImage> textureLowPass_;
    std::optional<LowPassImage> clarityLowPass_;
    std::unique_ptr<Tables> tables_;
};

}  // namespace sorvela
