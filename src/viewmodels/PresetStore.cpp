/*
 * Holds develop presets from two sources: a JSON resource of built-in categories and a folder of
 * imported preset files. The constructor restores the saved amount and expanded categories, and
 * drops any stored selection. It then parses the built-ins once into categories and an id map, and
 * reload() scans the folder. An import validates each candidate by loading it, copies it into the
 * folder under a temporary name, then reloads and selects the last file that succeeded. Load,
 * import and removal problems are reported through loadError_, and preset() resolves built-in ids
 * before imported ones.
 */
#include "viewmodels/PresetStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "models/FileURL.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileBrowser.h"
#include "platform/FileOperations.h"
#include "platform/FileSystemError.h"
#include "platform/TaskExecutor.h"
#include "platform/Texts.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "utilities/FileNameOrder.h"
#include "utilities/FutureCompletion.h"

namespace sorvela {

const QString PresetStore::amountKey = QStringLiteral("presetAmount");

namespace {

const QString expandedKey = QStringLiteral("expandedPresetCategories");
const QString selectedKey = QStringLiteral("selectedPresetID");
// The strength used when no amount has been stored.
constexpr double defaultAmount = 0.5;

// The extension is lower-cased before it is looked up in DevelopPreset's extension list.
bool isPresetFile(const QString& path) {
    const QString extension = FileURL::pathExtension(path).toString().toLower();
    return DevelopPreset::fileExtensions().contains(extension);
}

// Sorts stably by `text(item)` in the order a file browser shows names.
template <class T, class F>
void sortByName(QList<T>& items, F text) {
    // A stable sort keeps entries with equal names in the order they came in.
    FileNameOrder order;
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return order.compare(text(a), text(b)) < 0; });
}

// One value that PresetValues cannot decode rejects the whole settings object. An empty object
// gives empty settings, and a non-object gives nullopt.
std::optional<PresetSettings> decodeSettings(const QJsonValue& json) {
    if (!json.isObject()) {
        return std::nullopt;
    }
    PresetSettings settings;
    const QJsonObject object = json.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = PresetValues::fromJson(it.value());
        if (!value) {
            return std::nullopt;
        }
        settings.insert(it.key(), std::move(*value));
    }
    return settings;
}

// Present only when the key holds a JSON string; an empty string still counts as present.
std::optional<QString> requiredString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

}  // namespace

// Computed on the first call and reused for the rest of the process.
QString PresetStore::defaultFolder() {
    static const QString folder = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("Presets"));
    return folder;
}

PresetStore::Locations PresetStore::defaultLocations() {
    return {defaultFolder(), AppPaths::resourcePath(QStringLiteral("BuiltInPresets.json")),
            &UserDefaults::standard()};
}

PresetStore::PresetStore(const Locations& locations, QObject* parent)
    : QObject(parent), folder_(locations.presetsFolder), defaults_(locations.defaults) {
    if (const auto names = defaults_->stringListValue(expandedKey)) {
        expandedCategories_ = QSet<QString>(names->begin(), names->end());
    }
    amount_ = defaults_->doubleValue(amountKey).value_or(defaultAmount);
    // No selection survives a restart.
    defaults_->remove(selectedKey);

    builtInCategories_ = loadBuiltIns(locations.builtInFile);
    for (const Category& category : builtInCategories_) {
        for (const DevelopPreset& preset : category.presets) {
            // Ids are built from category name and title, so two presets with the same title in
            // one category share an id, and the map keeps the first.
            if (!builtInByID_.contains(preset.id())) {
                builtInByID_.insert(preset.id(), preset);
            }
        }
    }
    folderRevealer_ = [](const QString& folder) { FileBrowser::reveal(folder); };
    reload();
}

PresetStore::~PresetStore() = default;

// An unreadable file, or a document whose top level is not an object with a "categories" array,
// yields no built-ins at all.
QList<PresetStore::Category> PresetStore::loadBuiltIns(const QString& file) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll());
    const QJsonValue categoriesJson = document.object().value(QStringLiteral("categories"));
    if (!document.isObject() || !categoriesJson.isArray()) {
        return {};
    }
    // Any fault anywhere leaves the whole collection out, rather than half of it.
    QList<Category> categories;
    for (const QJsonValue& categoryJson : categoriesJson.toArray()) {
        const QJsonObject categoryObject = categoryJson.toObject();
        const auto name = requiredString(categoryObject, "name");
        const QJsonValue presetsJson = categoryObject.value(QStringLiteral("presets"));
        if (!categoryJson.isObject() || !name || !presetsJson.isArray()) {
            return {};
        }
        Category category{*name, {}};
        for (const QJsonValue& presetJson : presetsJson.toArray()) {
            const QJsonObject presetObject = presetJson.toObject();
            const auto title = requiredString(presetObject, "name");
            const auto description = requiredString(presetObject, "description");
            const auto settings = decodeSettings(presetObject.value(QStringLiteral("settings")));
            if (!presetJson.isObject() || !title || !description || !settings) {
                return {};
            }
            // For example, category "Film" and title "Warm" give the id "builtin/Film/Warm".
            const QString id = QStringLiteral("builtin/") + *name + u'/' + *title;
            std::optional<QString> summary;
            // An empty description is stored as no summary, not as an empty one.
            if (!description->isEmpty()) {
                summary = *description;
            }
            category.presets.append(DevelopPreset(id, *title, summary, *settings));
        }
        categories.append(std::move(category));
    }
    return categories;
}

void PresetStore::setLoadError(const std::optional<QString>& error) {
    if (loadError_ == error) {
        return;
    }
    loadError_ = error;
    emit loadErrorChanged();
}

// Abandoned temporaries are removed before the listing, so they never show up as entries.
void PresetStore::reload() {
    // What an import killed in an earlier run, or in another instance, left behind.
    AtomicFileWriter::removeAbandonedTemporaries(folder_);
    QStringList failures;
    QList<DevelopPreset> loaded;
    const QDir folder(folder_);
    // One level, hidden entries included: a hidden preset that fails to load is reported.
    const QStringList entries =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& entry : entries) {
        const QString path = folder.filePath(entry);
        if (!isPresetFile(path)) {
            continue;
        }
        auto result = DevelopPreset::load(path);
        if (result) {
            loaded.append(std::move(result.value()));
        } else {
            failures.append(result.error().localizedDescription());
        }
    }
    // Sorts by title, unlike presetFiles, which sorts by full path.
    sortByName(loaded, [](const DevelopPreset& preset) { return preset.title(); });
    presets_ = std::move(loaded);
    emit presetsChanged();

    // A selected imported preset whose file has gone is deselected.
    if (selectedID_ && !selectedPreset()) {
        setSelectedID(std::nullopt);
    }
    // Load failures are joined one per line. A reload with no failures sets no error and does not
    // clear an earlier one.
    if (!failures.isEmpty()) {
        setLoadError(failures.join(u'\n'));
    }
}

// Walks subfolders recursively, unlike reload(), which reads one level only.
QStringList PresetStore::presetFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isPresetFile(path)) {
            files.append(path);
        }
    }
    sortByName(files, [](const QString& path) { return path; });
    return files;
}

// The destination keeps the source's file name, so importing a file whose name is already in the
// folder replaces that preset.
std::optional<QString> PresetStore::copyIntoFolder(const QString& folder,
                                                   const QString& source) {
    const QString name = FileURL::fileName(source).toString();
    const QString destination = QDir(folder).filePath(name);
    const QFileInfo sourceInfo(source);
    const QFileInfo destinationInfo(destination);
    // The paths are compared after resolving links, so importing a file from the presets folder
    // itself leaves it untouched.
    if (destinationInfo.exists() &&
        sourceInfo.canonicalFilePath() == destinationInfo.canonicalFilePath()) {
        return std::nullopt;  // already the folder's own copy: nothing to do
    }
    const QString failure = Texts::format(Texts::localized("“%@” couldn’t be copied to “%@”."),
                                          {name, FileURL::fileName(folder).toString()});
    // The new copy is complete under a temporary name before it replaces the old one, so
    // a failed import never costs the preset that was there.
    try {
        AtomicFileWriter writer(destination);
        FileOperations::copyInto(source, writer.descriptor());
        writer.commit();
    } catch (const FileSystemError&) {
        // Only FileSystemError is caught, and its detail is replaced by a message that names the
        // file and the folder.
        return failure;
    }
    return std::nullopt;
}

// Each folder expands to the preset files beneath it, flagged as found in a folder. Any other path
// is passed through unchecked, so a chosen file that is not a preset still reaches validation and
// is reported.
QList<PresetStore::ImportCandidate> PresetStore::importCandidates(const QStringList& urls) {
    QList<ImportCandidate> candidates;
    for (const QString& url : urls) {
        if (QFileInfo(url).isDir()) {
            for (const QString& file : presetFiles(url)) {
                candidates.append({file, true});
            }
        } else {
            candidates.append({url, false});
        }
    }
    return candidates;
}

// Runs the whole import on the calling thread.
void PresetStore::importPresets(const QStringList& urls) {
    takeInImport(importInto(folder_, importCandidates(urls)));
}

// The task captures the folder path and the URLs by value and never touches this object. Its
// outcome is applied on the main thread.
QFuture<void> PresetStore::importPresetsInBackground(const QStringList& urls) {
    return thenOnMainThread(
        TaskExecutor::shared().run(TaskPriority::userInitiated,
                                   [folder = folder_, urls] {
                                       return importInto(folder, importCandidates(urls));
                                   }),
        this, [this](const ImportOutcome& outcome) { takeInImport(outcome); });
}

PresetStore::ImportOutcome PresetStore::importInto(const QString& folder,
                                                   const QList<ImportCandidate>& candidates) {
    ImportOutcome outcome;
    // If the folder cannot be created, the import stops before any candidate is read.
    if (!QDir().mkpath(folder)) {
        outcome.folderCreated = false;
        return outcome;
    }
    for (const ImportCandidate& candidate : candidates) {
        std::optional<QString> error;
        const auto validated = DevelopPreset::load(candidate.path);
        // Each candidate must load as a preset before it is copied. A failure on a file found
        // inside a folder only counts as skipped, while a failure on a file the user chose adds
        // its message.
        if (!validated) {
            error = validated.error().localizedDescription();
        } else {
            error = copyIntoFolder(folder, candidate.path);
        }
        if (!error) {
            outcome.lastImported = FileURL::fileName(candidate.path).toString();
        } else if (candidate.foundInFolder) {
            ++outcome.skipped;
        } else {
            outcome.messages.append(*error);
        }
    }
    return outcome;
}

// With two files imported and three skipped, the last import is selected and the skip note is
// omitted. With none imported and three skipped, the "No Lightroom develop presets were found."
// message and the skip note are both shown.
void PresetStore::takeInImport(const ImportOutcome& outcome) {
    if (!outcome.folderCreated) {
        setLoadError(Texts::format(Texts::localized("The folder “%@” couldn’t be created."),
                                   {FileURL::fileName(folder_).toString()}));
        return;
    }
    QStringList messages = outcome.messages;
    // Reloading comes first, so the new preset is listed before it is selected.
    reload();
    if (outcome.lastImported) {
        // The file name of the last successful import is passed as the id to select.
        setSelectedID(outcome.lastImported);
    } else if (messages.isEmpty()) {
        messages.append(Texts::localized("No Lightroom develop presets were found."));
    }
    // The skip count is mentioned only alongside other messages, or when nothing was imported.
    if (outcome.skipped >= 1 && (!messages.isEmpty() || !outcome.lastImported)) {
        messages.append(Texts::format(
            Texts::localized("%lld other files in the folders weren't develop presets."),
            {QString::number(outcome.skipped)}));
    }
    if (!messages.isEmpty()) {
        setLoadError(messages.join(u'\n'));
    }
}

// Does nothing when no panel is installed. A panel that returns nullopt starts no import.
void PresetStore::chooseAndImport() {
    if (!importPanel_) {
        return;
    }
    if (const auto chosen = importPanel_()) {
        importPresetsInBackground(*chosen);
    }
}

// The path is built from the folder and the preset's id. A failed move to the Trash sets an error,
// but the reload still runs.
void PresetStore::remove(const DevelopPreset& preset) {
    const QString path = QDir(folder_).filePath(preset.id());
    if (!Trash::moveToTrash(path)) {
        setLoadError(
            Texts::format(Texts::localized("“%@” couldn’t be moved to the Trash."), {preset.id()}));
    }
    reload();
}

void PresetStore::revealFolder() {
    // The folder is created first, so there is something to reveal even before any import.
    QDir().mkpath(folder_);
    if (folderRevealer_) {
        folderRevealer_(folder_);
    }
}

// A built-in id takes precedence over an imported preset with the same id. Imported presets are
// searched in order.
std::optional<DevelopPreset> PresetStore::preset(const QString& id) const {
    const auto builtIn = builtInByID_.constFind(id);
    if (builtIn != builtInByID_.cend()) {
        return builtIn.value();
    }
    for (const DevelopPreset& imported : presets_) {
        if (imported.id() == id) {
            return imported;
        }
    }
    return std::nullopt;
}

// Only built-in categories are searched, so an imported or unknown id yields nullopt.
std::optional<PresetStore::Category> PresetStore::category(const std::optional<QString>& id) const {
    if (!id) {
        return std::nullopt;
    }
    for (const Category& category : builtInCategories_) {
        for (const DevelopPreset& preset : category.presets) {
            if (preset.id() == *id) {
                return category;
            }
        }
    }
    return std::nullopt;
}

}  // namespace sorvela
