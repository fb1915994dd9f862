/*
 * Builds the preset for each shot with adjustments once, when the look is made. Afterwards it
 * hands those presets out by the photo's sidecar key. title names the look from the preset and
 * from whether any adjustments exist.
 */
#include "models/ExportLook.h"

#include "models/FileURL.h"
#include "platform/Texts.h"

namespace sorvela {

ExportLook::ExportLook(std::optional<DevelopPreset> preset,
                       QHash<QString, LightAdjustments> adjustments)
    : preset_(std::move(preset)), adjustments_(std::move(adjustments)) {
    combined_.reserve(adjustments_.size());
    for (auto entry = adjustments_.cbegin(); entry != adjustments_.cend(); ++entry) {
        // Keys whose combining gives nothing, meaning empty adjustments without a preset, are left
        // out, so lookups for them fall back to preset_.
        if (std::optional<DevelopPreset> combined =
                DevelopPreset::combining(preset_, entry.value())) {
            combined_.insert(entry.key(), std::move(*combined));
        }
    }
}

std::optional<DevelopPreset> ExportLook::preset(const PhotoItem& photo) const {
    const auto combined = combined_.constFind(FileURL::sidecarURL(photo.url));
    if (combined != combined_.cend()) {
        return combined.value();
    }
    // No adjustments: the look's preset as it is, or nothing.
    return preset_;
}

QString ExportLook::title() const {
    if (!preset_) {
        return Texts::localized("Edits");
    }
    if (adjustments_.isEmpty()) {
        return u'\u201C' + preset_->titleWithAmount() + u'\u201D';
    }
    return Texts::format(Texts::localized("\u201C%@\u201D + Edits"), {preset_->titleWithAmount()});
}

}  // namespace sorvela
