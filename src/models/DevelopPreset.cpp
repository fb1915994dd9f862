/*
 * Loads develop presets from .lrtemplate or .xmp files and derives what the look needs from their
 * settings. load picks a reader by extension, returns a read error as it is, and resolves the
 * title. The constructor builds the rendered look and the list of unsupported features once from
 * the settings, and gives each new preset a fresh revision. combining and atAmount return changed
 * copies and call renewRevision on them.
 */
#include "models/DevelopPreset.h"

#include "models/FileURL.h"
#include "utilities/LRTemplatePresetReader.h"
#include "utilities/XMPPresetReader.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace sorvela {

namespace {

// Profiles the look renders well enough not to warn about; compared case-sensitively.
const QSet<QString>& supportedProfiles() {
    static const QSet<QString> profiles = {
        QStringLiteral("Camera Standard"),   QStringLiteral("Embedded"),
        QStringLiteral("Adobe Standard"),    QStringLiteral("Adobe Color"),
        QStringLiteral("Adobe Vivid"),       QStringLiteral("Adobe Monochrome"),
        QStringLiteral("Camera Monochrome"),
    };
    return profiles;
}

// Settings the look ignores, by the feature group reported when one holds a non-zero
// number.
const QHash<QString, QString>& unsupportedByKey() {
    // The listed keys share one group, so several non-zero calibration keys are reported as a
    // single Calibration entry.
    static const QHash<QString, QString> groups = [] {
        QHash<QString, QString> map;
        for (const char* key : {"RedHue", "RedSaturation", "GreenHue", "GreenSaturation", "BlueHue",
                                "BlueSaturation", "ShadowTint"}) {
            map.insert(QString::fromLatin1(key), QStringLiteral("Calibration"));
        }
        return map;
    }();
    return groups;
}

// "$$$/CRS/Presets/Warm=Warm Tones" is a localisation key with its default text; the
// default text is what Lightroom shows in English.
QString resolvedTitle(const QString& title) {
    // Titles without the $$$/ prefix are used as they are.
    if (!title.startsWith(u"$$$/")) {
        return title;
    }
    const qsizetype equals = title.indexOf(u'=');
    // Text after the first '=' is kept, including any later '='. A key with no '=', such as
    // "$$$/X", is kept whole.
    return equals < 0 ? title : title.sliced(equals + 1);
}

// Leaves out sliders at zero. keys.at throws for a slider with no entry in the table, so any new
// slider needs a key here.
PresetSettings lightSettings(const LightAdjustments& adjustments) {
    using Slider = LightAdjustments::Slider;
    static const std::map<Slider, QString> keys = {
        {Slider::exposure, QStringLiteral("Exposure2012")},
        {Slider::contrast, QStringLiteral("Contrast2012")},
        {Slider::highlights, QStringLiteral("Highlights2012")},
        {Slider::shadows, QStringLiteral("Shadows2012")},
        {Slider::whites, QStringLiteral("Whites2012")},
        {Slider::blacks, QStringLiteral("Blacks2012")},
    };
    PresetSettings settings;
    for (const auto& [slider, value] : adjustments.values()) {
        if (value != 0) {
            settings.insert(keys.at(slider), PresetValue(value));
        }
    }
    return settings;
}

}  // namespace

DevelopPreset::DevelopPreset(QString id, QString title, std::optional<QString> summary,
                             PresetSettings settings)
    : id_(std::move(id)),
      title_(std::move(title)),
      summary_(std::move(summary)),
      settings_(std::move(settings)),
      look_(std::make_shared<const PresetLook>(settings_)),
      unsupportedSettings_(unsupported(settings_)),
      revision_(QUuid::createUuid()) {}

const QStringList& DevelopPreset::fileExtensions() {
    static const QStringList extensions = {QStringLiteral("lrtemplate"), QStringLiteral("xmp")};
    return extensions;
}

DevelopPreset::LoadResult DevelopPreset::load(const QString& path) {
    const QString fileName = FileURL::fileName(path).toString();
    const QString extension = FileURL::pathExtension(path).toString().toLower();
    // An extension other than the two read here leaves this unreadable error as the result.
    PresetFileReadResult read = PresetLoadError::unreadable(fileName);
    if (extension == u"lrtemplate") {
        read = parseLRTemplate(path, fileName);
    } else if (extension == u"xmp") {
        read = parseXMP(path, fileName);
    }
    if (const PresetLoadError* error = std::get_if<PresetLoadError>(&read)) {
        return *error;
    }
    PresetFileContents& contents = std::get<PresetFileContents>(read);
    // The file's own title wins; without one, the path's base name is used. Either one then goes
    // through the localisation-key step.
    const QString title = resolvedTitle(contents.title.value_or(FileURL::baseName(path)));
    // The id is the file name with its extension, so same-named files in different folders share
    // an id.
    return DevelopPreset(fileName, title, std::nullopt, std::move(contents.settings));
}

PresetFileReadResult DevelopPreset::parseLRTemplate(const QString& path, const QString& fileName) {
    return LRTemplatePresetReader::read(path, fileName);
}

PresetFileReadResult DevelopPreset::parseXMP(const QString& path, const QString& fileName) {
    return XMPPresetReader::read(path, fileName);
}

std::optional<DevelopPreset> DevelopPreset::combining(const std::optional<DevelopPreset>& preset,
                                                      const LightAdjustments& adjustments) {
    // With nothing adjusted the preset comes back unchanged, even when it is empty.
    if (adjustments.isEmpty()) {
        return preset;
    }
    PresetSettings settings = lightSettings(adjustments);
    // Without a preset, the adjustments alone become a preset with id "edit".
    if (!preset) {
        return DevelopPreset(QStringLiteral("edit"), QStringLiteral("Edit"), std::nullopt,
                             std::move(settings));
    }
    // The preset's own settings, look and unsupported list are kept, and the adjustments go into a
    // separate look beside them.
    DevelopPreset combined = *preset;
    combined.adjustments_ = std::make_shared<const PresetLook>(settings);
    combined.renewRevision();
    return combined;
}

// Lists the features to warn about: first a camera profile outside the supported set, then each
// group with a non-zero setting, each group once.
QStringList DevelopPreset::unsupported(const PresetSettings& settings) {
    QStringList features;
    const auto profile = settings.constFind(QStringLiteral("CameraProfile"));
    if (profile != settings.cend()) {
        // A profile stored as anything but text is not reported.
        const QString* name = std::get_if<QString>(&profile.value());
        if (name && !supportedProfiles().contains(*name)) {
            features << QStringLiteral("Profile (") + *name + u')';
        }
    }
    // Keys in ascending order, so the list reads the same however the settings are stored.
    QStringList keys = settings.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        const auto group = unsupportedByKey().constFind(key);
        if (group == unsupportedByKey().cend()) {
            continue;
        }
        // Only number settings count. Example: RedHue 5 and GreenHue -3 give one Calibration
        // entry, while RedHue 0 or a text value adds nothing.
        const double* number = std::get_if<double>(&settings.find(key).value());
        if (number && *number != 0 && !features.contains(group.value())) {
            features << group.value();
        }
    }
    return features;
}

QString DevelopPreset::titleWithAmount() const {
    // Example: an amount of 0.375 gives 37.5, which rounds to 38, so "Warm 38%". An amount of 0
    // gives "Warm 0%", and at 1 only the title shows.
    if (amount_ < 1) {
        // std::round rounds halves away from zero.
        const auto percent = static_cast<long long>(std::round(amount_ * 100));
        return title_ + u' ' + QString::number(percent) + u'%';
    }
    return title_;
}

DevelopPreset DevelopPreset::atAmount(double amount) const {
    DevelopPreset copy = *this;
    // Clamps to the range 0 to 1: 1.4 becomes 1, and -0.2 or NaN becomes 0, since the comparison
    // with 0 fails for NaN.
    copy.amount_ = amount > 0 ? std::min(amount, 1.0) : 0;
    copy.renewRevision();
    return copy;
}

}  // namespace sorvela
