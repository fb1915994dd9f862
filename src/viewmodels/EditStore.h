#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>

#include "models/DevelopPreset.h"
#include "models/ExportLook.h"
#include "models/LightAdjustments.h"
#include "models/PhotoItem.h"
#include "services/EditsFile.h"

namespace sorvela {

// The light adjustments the user made to single photos, kept across launches in
// "Edits.json". Photos are keyed by their sidecar URL, so the RAW and JPEG of one shot share
// one set. Lives on the main thread.
//
// Saving is debounced: every change takes a snapshot and restarts a 0.5 s timer; when it
// fires the snapshot is written on a background thread. At quit a pending save is written
// at once (and waits for a write still under way).
class EditStore : public QObject {
    Q_OBJECT

public:
    static constexpr int saveDelayMs = 500;

    // The store of the app, in its data folder.
    static QString defaultFilePath();

    explicit EditStore(const QString& filePath = defaultFilePath(), QObject* parent = nullptr);
    ~EditStore() override;

    // The shot's adjustments; empty without a URL or an entry.
    LightAdjustments adjustments(const QString& photoURL) const;
    void setAdjustments(const LightAdjustments& adjustments, const QString& photoURL);

    const std::optional<LightAdjustments>& copiedAdjustments() const { return copied_; }
    void setCopiedAdjustments(const std::optional<LightAdjustments>& adjustments);
    // Gives every still photo in `items` the copied adjustments; videos are left alone.
    void pasteAdjustments(const QList<PhotoItem>& items);

    // The look an export of `items` carries: the preset and the adjustments of the items'
    // shots. None when there is neither.
    std::optional<ExportLook> exportLook(const std::optional<DevelopPreset>& preset,
                                         const QList<PhotoItem>& items) const;

    // The preset as the photo shows it: `preset` with the photo's adjustments added. The
    // last combination is kept, so repeated calls return the same revision and hit the
    // renderer's caches.
    std::optional<DevelopPreset> preset(const std::optional<DevelopPreset>& applying,
                                        const QString& photoURL);

    bool hasPendingSave() const { return saveTimer_.isActive(); }
    // Writes a pending save at once; nothing when none is pending. Runs at quit.
    void saveNowIfPending();

signals:
    void adjustmentsChanged(const QString& sidecarURL);
    void copiedAdjustmentsChanged();
    // A background save wrote the file (for observers and tests).
    void saved();

private:
    struct CombinedKey {
        std::optional<QUuid> preset;
        LightAdjustments light;
        bool operator==(const CombinedKey&) const = default;
    };

    void scheduleSave();
    void writeInBackground(EditsFile::Snapshot snapshot, quint64 sequence);

    std::shared_ptr<EditsFile> file_;
    EditsFile::Snapshot adjustments_;
    std::optional<LightAdjustments> copied_;
    std::optional<std::pair<CombinedKey, std::optional<DevelopPreset>>> combined_;

    QTimer saveTimer_;
    EditsFile::Snapshot pendingSnapshot_;
    quint64 sequence_ = 0;
};

}  // namespace sorvela
