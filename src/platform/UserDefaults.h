#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

namespace sorvela {

// The user-defaults store: typed values under text keys, kept across launches in a
// JSON file in the app's config folder. Every change is written at once, atomically.
//
// The typed getters answer only for a value of their type: a text stored under a key
// read as a Boolean reads as absent. Numbers are lenient between whole and fractional
// (JSON has one number type).
//
// Thread-safe; changes are announced through `changed` on the thread that made them.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // The app's store, in the config folder. Created on first use.
    static UserDefaults& standard();

    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    QString filePath() const;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    // Both change the value at once and write the file; they return whether the file
    // was written (on a full disk the old file stays and the change lives until quit).
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    // Changes the value at once, as setValue does, but writes the file a moment after the
    // last of a burst of such changes: for values set many times a second (a slider being
    // dragged), whose every step would otherwise wait for the disk. The file is written at
    // the latest by writePendingChanges() or when the store goes. On the store's thread only.
    void setValueSoon(const QString& key, const QVariant& value);
    // Writes a change that setValueSoon left waiting; true when none is left unwritten.
    // On the store's thread; the app calls it as it quits.
    bool writePendingChanges();

    static constexpr int soonWriteDelayMs = 250;

signals:
    void changed(const QString& key);

private:
    // Writes pending changes; returns whether the file was written.
    bool syncLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    bool hasUnwrittenChanges_ = false;  // guarded by mutex_
    QTimer soonWrite_;
};

}  // namespace sorvela
