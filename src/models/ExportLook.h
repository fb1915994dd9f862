#pragma once

#include "models/DevelopPreset.h"
#include "models/LightAdjustments.h"
#include "models/PhotoItem.h"

#include <QHash>
#include <QString>

#include <optional>

namespace sorvela {

// The look that goes with one export or share job: the chosen preset at its amount, and
// the light adjustments of the job's photos by pair key (the sidecar URL), so the RAW and
// JPEG files of one shot share one entry. A plain value; any thread may ask it for the
// preset of a photo.
//
// The preset of each shot with adjustments is combined once, when the look is made, so the
// files of one shot and every later request for it get the same revision and share their
// renders and colour tables.
class ExportLook {
public:
    ExportLook(std::optional<DevelopPreset> preset, QHash<QString, LightAdjustments> adjustments);

    // The preset as the preset store handed it out; none for adjustments alone.
    const std::optional<DevelopPreset>& preset() const { return preset_; }
    const QHash<QString, LightAdjustments>& adjustments() const { return adjustments_; }

    // The preset to render `photo` with: the look's preset with the photo's adjustments
    // added (a revision of its own), the look's preset unchanged when the photo has none, the
    // "edit" preset of the adjustments alone, or nothing when neither applies.
    std::optional<DevelopPreset> preset(const PhotoItem& photo) const;

    // The look's name for the user interface: "Edits" without a preset, else the preset's
    // title with its amount in curly quotes, followed by " + Edits" when any photo has
    // adjustments.
    QString title() const;

private:
    std::optional<DevelopPreset> preset_;
    QHash<QString, LightAdjustments> adjustments_;
    // The combined preset of each pair key in `adjustments_` that gives one.
    QHash<QString, DevelopPreset> combined_;
};

}  // namespace sorvela
