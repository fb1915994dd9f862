#pragma once

#include "utilities/PresetFileContents.h"

#include <QByteArrayView>
#include <QString>

namespace sorvela {

// Reads Lightroom's older develop presets: ".lrtemplate" files holding one Lua table
// literal with the title, the preset type and the settings under value.settings.
namespace LRTemplatePresetReader {

// Reads the file at `path`; `fileName` names it in errors. A file that cannot be read, is
// not UTF-8 or does not parse is `unreadable`; a readable table of another shape or
// preset type is `notADevelopPreset`.
PresetFileReadResult read(const QString& path, const QString& fileName);

// The same over the file's bytes (a leading UTF-8 byte-order mark is dropped).
PresetFileReadResult readBytes(QByteArrayView bytes, const QString& fileName);

}  // namespace LRTemplatePresetReader
}  // namespace sorvela
