#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include "platform/AppPaths.h"
#include "platform/JsonSettingsFormat.h"

namespace sorvela {

namespace {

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
    static UserDefaults* defaults =
        new UserDefaults(QDir(AppPaths::configFolder()).filePath(QStringLiteral("settings.json")));
    return *defaults;
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(filePath, JsonSettingsFormat::format())) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

UserDefaults::~UserDefaults() = default;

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

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        std::lock_guard lock(mutex_);
        settings_->setValue(key, value);
        settings_->sync();
    }
    emit changed(key);
}

void UserDefaults::remove(const QString& key) {
    {
        std::lock_guard lock(mutex_);
        settings_->remove(key);
        settings_->sync();
    }
    emit changed(key);
}

}  // namespace sorvela
