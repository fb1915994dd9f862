/*
 * Keeps each shot's light adjustments in memory, keyed by sidecar URL, loaded once from the file
 * when the store is built and afterwards only written back. Every edit emits adjustmentsChanged
 * and copies the whole map into a pending snapshot with a rising sequence number, which goes to
 * EditsFile::write along with it. The shared_ptr to the file lets a background write finish even
 * after the store is gone. The single-entry combination cache in preset() lives only in memory and
 * is never saved.
 */
#include "viewmodels/EditStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/AppPaths.h"
#include "platform/MainThread.h"
#include "platform/TaskExecutor.h"

namespace sorvela {

namespace {

// A path whose media kind is not recognised counts as not a still photo, so it is skipped like a
// video.
bool isStillPhoto(const QString& url) {
    const auto kind = MediaKinds::ofPath(url);
    return kind && *kind != MediaKind::video;
}

}  // namespace

QString EditStore::defaultFilePath() {
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("Edits.json"));
}

EditStore::EditStore(const QString& filePath, QObject* parent)
    : QObject(parent), file_(std::make_shared<EditsFile>(filePath)) {
    adjustments_ = file_->load();
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    // Every change restarts the timer, so when it fires sequence_ still belongs to
    // pendingSnapshot_; clearing after the move leaves the moved-from map in a known empty state.
    connect(&saveTimer_, &QTimer::timeout, this, [this] {
        writeInBackground(std::move(pendingSnapshot_), sequence_);
        pendingSnapshot_.clear();
    });
    // Without an application instance, only the destructor flushes a pending save.
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &EditStore::saveNowIfPending);
    }
}

EditStore::~EditStore() {
    saveNowIfPending();
}

LightAdjustments EditStore::adjustments(const QString& photoURL) const {
    if (photoURL.isEmpty()) {
        return {};
    }
    // A shot with no entry yields a default-constructed LightAdjustments.
    return adjustments_.value(FileURL::sidecarURL(photoURL));
}

void EditStore::setAdjustments(const LightAdjustments& adjustments, const QString& photoURL) {
    const QString key = FileURL::sidecarURL(photoURL);
    // Empty adjustments remove the entry, so the file holds only edited shots; the signal and a
    // save follow even when nothing actually changed.
    if (adjustments.isEmpty()) {
        adjustments_.remove(key);
    } else {
        adjustments_.insert(key, adjustments);
    }
    emit adjustmentsChanged(key);
    scheduleSave();
}

void EditStore::setCopiedAdjustments(const std::optional<LightAdjustments>& adjustments) {
    if (copied_ == adjustments) {
        return;
    }
    copied_ = adjustments;
    emit copiedAdjustmentsChanged();
}

void EditStore::pasteAdjustments(const QList<PhotoItem>& items) {
    if (!copied_ || items.isEmpty()) {
        return;
    }
    // Copied first, because listeners of adjustmentsChanged may change copied_ mid-loop; each item
    // restarts the timer, so a whole paste ends in one write.
    const LightAdjustments copied = *copied_;
    for (const PhotoItem& item : items) {
        if (isStillPhoto(item.url)) {
            setAdjustments(copied, item.url);
        }
    }
}

std::optional<ExportLook> EditStore::exportLook(const std::optional<DevelopPreset>& preset,
                                                const QList<PhotoItem>& items) const {
    // The set merges a RAW and JPEG of one shot into a single key.
    QSet<QString> keys;
    for (const PhotoItem& item : items) {
        if (isStillPhoto(item.url)) {
            keys.insert(FileURL::sidecarURL(item.url));
        }
    }
    QHash<QString, LightAdjustments> entries;
    for (const QString& key : keys) {
        const auto found = adjustments_.constFind(key);
        if (found != adjustments_.cend()) {
            entries.insert(key, found.value());
        }
    }
    if (!preset && entries.isEmpty()) {
        return std::nullopt;
    }
    return ExportLook(preset, entries);
}

std::optional<DevelopPreset> EditStore::preset(const std::optional<DevelopPreset>& applying,
                                               const QString& photoURL) {
    const LightAdjustments light = adjustments(photoURL);
    if (light.isEmpty()) {
        return applying;
    }
    // The cache holds one entry keyed by the preset's revision and the adjustments, so switching
    // between two edited photos recombines each time.
    CombinedKey key{applying ? std::optional<QUuid>(applying->revision()) : std::nullopt, light};
    if (combined_ && combined_->first == key) {
        return combined_->second;
    }
    std::optional<DevelopPreset> result = DevelopPreset::combining(applying, light);
    combined_.emplace(std::move(key), result);
    return result;
}

void EditStore::scheduleSave() {
    // The snapshot is taken now, at the change; the timer only decides when it is written.
    pendingSnapshot_ = adjustments_;
    ++sequence_;
    saveTimer_.start();
}

void EditStore::writeInBackground(EditsFile::Snapshot snapshot, quint64 sequence) {
    // The task holds its own shared_ptr to the file, and the QPointer keeps saved from being
    // emitted on a destroyed store; saved is posted only when write returns true.
    TaskExecutor::shared().post(
        TaskPriority::utility,
        [file = file_, snapshot = std::move(snapshot), sequence, self = QPointer(this)] {
            if (file->write(snapshot, sequence)) {
                MainThread::post([self] {
                    if (self) {
                        emit self->saved();
                    }
                });
            }
        });
}

void EditStore::saveNowIfPending() {
    // Once the timer has fired, the snapshot already belongs to a background task, so there is
    // nothing left to write here.
    if (!saveTimer_.isActive()) {
        return;
    }
    // Stopped first so the timer cannot later write the same snapshot a second time.
    saveTimer_.stop();
    // Waits for a background write under way; an older snapshot can no longer land after.
    file_->write(pendingSnapshot_, sequence_);
    pendingSnapshot_.clear();
}

}  // namespace sorvela
