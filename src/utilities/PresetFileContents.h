#pragma once

#include "models/PresetLoadError.h"
#include "models/PresetValue.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

namespace sorvela {

// What a preset file reader takes out of one file: the title the file names, if any, and
// every setting by the key the file spells. The develop preset record is made from it.
struct PresetFileContents {
    std::optional<QString> title;
    PresetSettings settings;
};

// A reader's result: the contents, or why the file is no develop preset we can read.
using PresetFileReadResult = std::variant<PresetFileContents, PresetLoadError>;

// Presets are a few kilobytes; one that embeds a look's colour table a few hundred. A
// larger file is refused unread.
inline constexpr qint64 maximumPresetFileSize = 4 * 1024 * 1024;

// Reads the whole file at `path` and hands its bytes to `parse`; a file that cannot be
// read is `unreadable`, a pipe or a device `notAFile` and one past the size above
// `tooLarge`, each named by `fileName`.
using PresetBytesParser = PresetFileReadResult (*)(QByteArrayView bytes, const QString& fileName);
PresetFileReadResult readPresetFile(const QString& path, const QString& fileName,
                                    PresetBytesParser parse);

}  // namespace sorvela
