#pragma once

#include <QSettings>

namespace sorvela {

// A QSettings file format that stores the settings as one JSON object and keeps value
// types: a Boolean stays a Boolean, a number a number, a list of texts a list of texts.
// Raw data is stored as {"$data": "<base64>"}. Whole numbers come back as qint64,
// others as double.
namespace JsonSettingsFormat {

QSettings::Format format();

bool read(QIODevice& device, QSettings::SettingsMap& map);
bool write(QIODevice& device, const QSettings::SettingsMap& map);

// How many files `write` has written and flushed to the device on the calling thread
// (QSettings writes on the thread that syncs).
quint64 completedWritesOnThisThread();

}  // namespace JsonSettingsFormat
}  // namespace sorvela
