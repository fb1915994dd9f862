/*
 * A QSettings storage format that keeps the whole settings map as one indented JSON object. read
 * parses the device's bytes and turns each top-level member into a QVariant through fromJson.
 * write converts each entry through toJson, writes it, and flushes and syncs a file before
 * counting the write on the calling thread. toJson and fromJson recurse through lists and maps and
 * mirror each other; byte arrays travel as a one-member object holding base64 text.
 */
#include "platform/JsonSettingsFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QFileDevice>
#include <QIODevice>
#include <QJsonObject>
#include <QStringList>

#include <unistd.h>

#include <cmath>

namespace sorvela::JsonSettingsFormat {

namespace {

// Each thread keeps its own count of writes that completed, sync included; a failed write leaves
// it unchanged.
thread_local quint64 writesOnThisThread = 0;

// This key marks a wrapped byte array. Any object whose only member is this key with a text value
// reads back as a QByteArray, even if it was stored as a map.
const QString dataTag = QStringLiteral("$data");

QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return value.toLongLong();
        case QMetaType::Float:
        case QMetaType::Double:
            return value.toDouble();
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QByteArray:
            // Base64 output is plain ASCII, so Latin-1 decoding turns it into a QString unchanged.
            return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
        case QMetaType::QStringList:
            return QJsonArray::fromStringList(value.toStringList());
        case QMetaType::QVariantList: {
            QJsonArray array;
            for (const QVariant& item : value.toList()) {
                array.append(toJson(item));
            }
            return array;
        }
        case QMetaType::QVariantMap: {
            QJsonObject object;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) {
                object.insert(it.key(), toJson(it.value()));
            }
            return object;
        }
        default:
            return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            constexpr double exactIntegerLimit = 9007199254740992.0;  // 2^53
            // A whole number within 2^53, the range a double holds exactly, comes back as qint64.
            // So 3.0 gives 3, while 2.5 and 1e20 stay double.
            if (std::trunc(number) == number && std::fabs(number) <= exactIntegerLimit) {
                return static_cast<qint64>(number);
            }
            return number;
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array: {
            const QJsonArray array = value.toArray();
            bool allTexts = true;
            for (const QJsonValue& item : array) {
                allTexts = allTexts && item.isString();
            }
            // A list holding only texts comes back as a QStringList, and so does an empty list,
            // since allTexts starts true. A mixed list becomes a QVariantList.
            if (allTexts) {
                QStringList texts;
                for (const QJsonValue& item : array) {
                    texts.append(item.toString());
                }
                return texts;
            }
            QVariantList list;
            for (const QJsonValue& item : array) {
                list.append(fromJson(item));
            }
            return list;
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            if (object.size() == 1 && object.contains(dataTag) && object.value(dataTag).isString()) {
                return QByteArray::fromBase64(object.value(dataTag).toString().toLatin1());
            }
            QVariantMap map;
            for (auto it = object.begin(); it != object.end(); ++it) {
                map.insert(it.key(), fromJson(it.value()));
            }
            return map;
        }
        default:
            return {};
    }
}

}  // namespace

bool read(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // An empty or whitespace-only file, such as a new one, reads as no settings rather than as a
    // failure.
    if (bytes.trimmed().isEmpty()) {
        return true;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Returning false on bad JSON or a non-object top level makes QSettings report a format error.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), fromJson(it.value()));
    }
    return true;
}

quint64 completedWritesOnThisThread() { return writesOnThisThread; }

bool write(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), toJson(it.value()));
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (device.write(bytes) != bytes.size()) {
        return false;
    }
    // QSettings writes through a QSaveFile, whose commit in some Qt versions renames the
    // file into place even when its last buffered write failed (a full disk). Flushing
    // and syncing here makes such a failure ours to report: returning false makes
    // QSettings drop the temporary file and keep the old settings file.
    auto* file = qobject_cast<QFileDevice*>(&device);
    // Only a file device is flushed and synced; other devices, such as a buffer, skip this step. A
    // file with a negative handle counts as a failure.
    if (file != nullptr &&
        (!file->flush() || file->handle() < 0 || ::fdatasync(file->handle()) != 0)) {
        return false;
    }
    ++writesOnThisThread;
    return true;
}

QSettings::Format format() {
    // The static registers the format once, under the "json" extension, even when several threads
    // ask first. Every later call returns the same id.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("json"), &read, &write);
    return registered;
}

}  // namespace sorvela::JsonSettingsFormat
