#pragma once

#include "models/LightAdjustments.h"
#include "models/PresetLoadError.h"
#include "models/PresetLook.h"
#include "models/PresetValue.h"
#include "utilities/PresetFileContents.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace sorvela {

// A develop preset as the rest of the app sees it: its identity, title, the settings as the
// file spells them, the look compiled from them, the settings the look cannot show, and the
// three values that change while the user works with it (revision, amount, and the look of
// a photo's light adjustments).
//
// A value type. The fixed fields never change after a preset is made; the changeable ones
// are set on copies, and whoever changes what a preset renders gives the copy a new
// revision, since every render cache keys on it. Looks are shared between copies (they are
// immutable), so copying a preset is cheap.
class DevelopPreset {
public:
    class LoadResult;

    // Makes a preset: look and unsupported list from `settings`, a new revision, amount 1,
    // no adjustments. Used for files, the built-in collection and the "edit" preset.
    DevelopPreset(QString id, QString title, std::optional<QString> summary,
                  PresetSettings settings);

    // The extensions of preset files, lower case: "lrtemplate", "xmp".
    static const QStringList& fileExtensions();

    // Reads the preset file at `path` on the calling thread. Its id is the file name; its
    // title the one the file names, else the base name, with a "$$$/key=Default"
    // localisation key reduced to its default text.
    static LoadResult load(const QString& path);

    // A photo's light adjustments added to a preset as a second look, with a new revision;
    // without a preset, an "edit" preset of the adjustments alone. Empty adjustments give
    // back `preset` unchanged (same revision), or nothing.
    static std::optional<DevelopPreset> combining(const std::optional<DevelopPreset>& preset,
                                                  const LightAdjustments& adjustments);

    // The features the settings use that the look cannot show: "Profile (<name>)" for a
    // camera profile we do not render, then "Calibration" for calibration settings.
    static QStringList unsupported(const PresetSettings& settings);

    const QString& id() const { return id_; }
    const QString& title() const { return title_; }
    const std::optional<QString>& summary() const { return summary_; }
    const PresetSettings& settings() const { return settings_; }
    const PresetLook& look() const { return *look_; }
    const QStringList& unsupportedSettings() const { return unsupportedSettings_; }
    const QUuid& revision() const { return revision_; }
    double amount() const { return amount_; }
    // The look of a photo's light adjustments, drawn after `look`; null when absent.
    const PresetLook* adjustments() const { return adjustments_.get(); }

    // The title, followed by the amount in whole percent when it is below 1 ("Warm 50%").
    QString titleWithAmount() const;

    // A copy at `amount` clamped to 0 … 1 (anything not above 0, NaN included, gives 0)
    // with a new revision.
    DevelopPreset atAmount(double amount) const;
    // Gives this preset a new revision. For whoever changes what a copy renders.
    void renewRevision() { revision_ = QUuid::createUuid(); }

private:
    // The format readers behind `load`: the title and settings of one file, or why it is no
    // develop preset we can read. `fileName` names the file in errors.
    static PresetFileReadResult parseLRTemplate(const QString& path, const QString& fileName);
    static PresetFileReadResult parseXMP(const QString& path, const QString& fileName);

    QString id_;
    QString title_;
    std::optional<QString> summary_;
    PresetSettings settings_;
    std::shared_ptr<const PresetLook> look_;
    QStringList unsupportedSettings_;
    QUuid revision_;
    double amount_ = 1;
    std::shared_ptr<const PresetLook> adjustments_;
};

// The result of `DevelopPreset::load`: the preset, or why the file could not be loaded.
class DevelopPreset::LoadResult {
public:
    LoadResult(DevelopPreset preset) : result_(std::move(preset)) {}
    LoadResult(PresetLoadError error) : result_(std::move(error)) {}

    bool hasValue() const { return std::holds_alternative<DevelopPreset>(result_); }
    explicit operator bool() const { return hasValue(); }
    // Only when `hasValue()`.
    const DevelopPreset& value() const { return std::get<DevelopPreset>(result_); }
    DevelopPreset& value() { return std::get<DevelopPreset>(result_); }
    const DevelopPreset* operator->() const { return &value(); }
    // Only when not `hasValue()`.
    const PresetLoadError& error() const { return std::get<PresetLoadError>(result_); }

private:
    std::variant<DevelopPreset, PresetLoadError> result_;
};

}  // namespace sorvela
