#pragma once

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

#include "models/DevelopPreset.h"

namespace sorvela {

class UserDefaults;

// Every develop preset the user can pick: the built-in collection shipped with the app and
// the presets imported into the "Presets" folder; plus the current choice (selection,
// strength, hover preview, open categories). Lives on the main thread. Reading its own
// folder is synchronous there, as preset files are small; the files the user imports come
// from anywhere (a slow card, a pipe, a device), so the panel and a drop read them on the
// task pool.
class PresetStore : public QObject {
    Q_OBJECT

public:
    struct Category {
        QString name;
        QList<DevelopPreset> presets;
    };

    // Asks the user for preset files or folders; none when cancelled. The app installs a
    // file dialog; tests install their own.
    using ImportPanel = std::function<std::optional<QStringList>()>;
    // Shows a folder in the file browser.
    using FolderRevealer = std::function<void(const QString& folder)>;

    struct Locations {
        QString presetsFolder;   // where imported presets are kept
        QString builtInFile;     // the built-in collection (JSON)
        UserDefaults* defaults;  // selection state that survives launches
    };
    static Locations defaultLocations();
    // The app's "Presets" folder, beside "Edits.json".
    static QString defaultFolder();

    explicit PresetStore(const Locations& locations = defaultLocations(), QObject* parent = nullptr);
    ~PresetStore() override;

    // The library.
    const QList<Category>& builtInCategories() const { return builtInCategories_; }
    const QList<DevelopPreset>& presets() const { return presets_; }
    const QString& folder() const { return folder_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    void setLoadError(const std::optional<QString>& error);

    void reload();
    void chooseAndImport();
    // Imports preset files and the preset files inside folders, in the order given.
    void importPresets(const QStringList& urls);
    // The same, with the files listed, read and copied on the task pool; the store takes
    // in the outcome on the main thread, and the future finishes once it has.
    QFuture<void> importPresetsInBackground(const QStringList& urls);
    void remove(const DevelopPreset& preset);
    void revealFolder();
    std::optional<DevelopPreset> preset(const QString& id) const;
    std::optional<Category> category(const std::optional<QString>& id) const;

    void setImportPanel(ImportPanel panel) { importPanel_ = std::move(panel); }
    void setFolderRevealer(FolderRevealer revealer) { folderRevealer_ = std::move(revealer); }

    // The choice.
    const std::optional<QString>& selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QString>& id);
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    double amount() const { return amount_; }
    // A drag of the amount slider sets it dozens of times a second: the settings file is
    // written a moment after the last change, so the main thread never waits for the disk
    // in the middle of a drag.
    void setAmount(double amount);
    static const QString amountKey;  // where the amount is kept across launches
    const std::optional<QString>& hoveredID() const { return hoveredID_; }
    void setHoveredID(const std::optional<QString>& id);
    const QSet<QString>& expandedCategories() const { return expandedCategories_; }
    void setExpandedCategories(const QSet<QString>& names);

    // The selected preset as stored.
    std::optional<DevelopPreset> selectedPreset() const;
    // The selected preset at the current amount, whether shown or not (exports use it).
    std::optional<DevelopPreset> appliedPreset();
    // What the single-image view shows: the hovered preset, else the applied one when shown.
    std::optional<DevelopPreset> activePreset();
    // Steps the selection through imported, then built-in presets; stops at the ends.
    void selectAdjacent(int offset);

signals:
    void presetsChanged();
    void loadErrorChanged();
    void selectedIDChanged();
    void isEnabledChanged();
    void amountChanged();
    void hoveredIDChanged();
    void expandedCategoriesChanged();

private:
    struct DerivedCache {
        QString key;  // the source revision (applied) or the hovered id (hover)
        double amount;
        DevelopPreset preset;
    };

    // A file an import reads: one given, or one found in a folder given.
    struct ImportCandidate {
        QString path;
        bool foundInFolder;
    };
    // What reading and copying the candidates of one import came to.
    struct ImportOutcome {
        bool folderCreated = true;
        QStringList messages;
        int skipped = 0;
        std::optional<QString> lastImported;
    };

    static QList<Category> loadBuiltIns(const QString& file);
    static QStringList presetFiles(const QString& folder);
    // The files as given, and the preset files inside each folder. Any thread.
    static QList<ImportCandidate> importCandidates(const QStringList& urls);
    // Validates the candidates and copies each valid one into `folder`. Any thread.
    static ImportOutcome importInto(const QString& folder,
                                    const QList<ImportCandidate>& candidates);
    // Copies `source` into `folder` under its own name without ever removing the old copy
    // before the new one is complete. Returns an error text on failure.
    static std::optional<QString> copyIntoFolder(const QString& folder, const QString& source);
    void takeInImport(const ImportOutcome& outcome);

    QString folder_;
    UserDefaults* defaults_;
    QList<Category> builtInCategories_;
    QHash<QString, DevelopPreset> builtInByID_;
    QList<DevelopPreset> presets_;
    std::optional<QString> selectedID_;
    bool isEnabled_ = true;
    std::optional<QString> loadError_;
    QSet<QString> expandedCategories_;
    double amount_ = 0.5;
    std::optional<DerivedCache> applied_;
    std::optional<QString> hoveredID_;
    std::optional<DerivedCache> hovered_;
    ImportPanel importPanel_;
    FolderRevealer folderRevealer_;
};

}  // namespace sorvela
