/*
 * Keeps user settings in a JSON file through QSettings, with one mutex guarding every access so
 * any thread may read or write. setValue and remove write the file at once. setValueSoon marks the
 * store dirty and restarts a single-shot timer that calls writePendingChanges, which the
 * destructor also calls. Typed getters give none unless the stored variant's type is one they
 * accept. Every change emits changed after the lock is released.
 */
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/AppPaths.h"
#include "platform/JsonSettingsFormat.h"

namespace sorvela {

namespace {

// Only integer types count; a double such as 3.0 or a numeric string does not.
bool isWholeNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    // Built once on first use, guarded by the static initialiser, and never deleted.
    static UserDefaults* defaults = [] {
        auto* made = new UserDefaults(
            QDir(AppPaths::configFolder()).filePath(QStringLiteral("settings.json")));
        // Its write timer runs on the main thread, whichever thread asks first.
        QCoreApplication* app = QCoreApplication::instance();
        // With no application yet, the store stays on the thread that made it.
        if (app != nullptr && made->thread() != app->thread()) {
            made->moveToThread(app->thread());
        }
        return made;
    }();
    return *defaults;
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(filePath, JsonSettingsFormat::format())) {
    // Creates the settings folder when it is missing.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    soonWrite_.setParent(this);  // moves with the store to its thread
    soonWrite_.setSingleShot(true);
    soonWrite_.setInterval(soonWriteDelayMs);
    // Writes the pending changes on the store's thread once the delay has passed.
    connect(&soonWrite_, &QTimer::timeout, this, &UserDefaults::writePendingChanges);
}

// Writes only when setValueSoon left changes pending.
UserDefaults::~UserDefaults() { writePendingChanges(); }

QString UserDefaults::filePath() const { return settings_->fileName(); }

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const {
    const QVariant stored = value(key);
    // A stored string "true" or the number 1 gives none, not a bool.
    if (stored.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return stored.toBool();
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const {
    const QVariant stored = value(key);
    if (!isWholeNumber(stored)) {
        return std::nullopt;
    }
    return stored.toLongLong();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const {
    const QVariant stored = value(key);
    const int type = stored.typeId();
    // Whole numbers widen to double, so a stored 3 gives 3.0.
    if (!isWholeNumber(stored) && type != QMetaType::Double && type != QMetaType::Float) {
        return std::nullopt;
    }
    return stored.toDouble();
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return stored.toString();
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QStringList) {
        return stored.toStringList();
    }
    // An empty QVariantList counts as an empty string list; a non-empty one gives none even when
    // it holds only strings.
    if (stored.typeId() == QMetaType::QVariantList && stored.toList().isEmpty()) {
        return QStringList{};
    }
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return stored.toByteArray();
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    bool saved = false;
    {
        std::lock_guard lock(mutex_);
        // Changed and synced under one lock so no other change slips in between.
        settings_->setValue(key, value);
        saved = syncLocked();
    }
    // Emitted outside the lock so handlers may read the store again; it fires even when the write
    // failed.
    emit changed(key);
    return saved;
}

void UserDefaults::setValueSoon(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
        // Not synced here; the timer or the next sync writes it.
        hasUnwrittenChanges_ = true;
    }
    // Restarting delays the write, so a burst of calls gives one write soonWriteDelayMs after the
    // last.
    soonWrite_.start();
    emit changed(key);
}

bool UserDefaults::writePendingChanges() {
    // Stopped first so the timer does not fire a second write right after this one.
    soonWrite_.stop();
    std::lock_guard lock(mutex_);
    // True when nothing is pending, else the result of the sync.
    return !hasUnwrittenChanges_ || syncLocked();
}

bool UserDefaults::remove(const QString& key) {
    bool saved = false;
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
        saved = syncLocked();
    }
    emit changed(key);
    return saved;
}

// The caller must hold mutex_.
bool UserDefaults::syncLocked() {
    // QSettings keeps reporting an error once it has seen one, so the file format's own
    // count of completed writes tells whether this sync wrote the file.
    const quint64 writesBefore = JsonSettingsFormat::completedWritesOnThisThread();
    // Every change so far goes into this write, those left waiting by setValueSoon too.
    hasUnwrittenChanges_ = false;
    settings_->sync();
    // A moved counter means this sync completed a write even though the status still reports an
    // earlier error.
    return settings_->status() == QSettings::NoError ||
           JsonSettingsFormat::completedWritesOnThisThread() != writesBefore;
}

}  // namespace sorvela
