#pragma once

#include "utilities/PresetFileContents.h"

#include <QByteArrayView>
#include <QString>

namespace sorvela {

// Reads Camera Raw develop presets: ".xmp" files whose RDF description carries the settings
// in the Camera Raw settings namespace, as attributes and as child elements holding RDF
// sequences or alternatives. Namespaces are matched by URI, never by prefix.
namespace XMPPresetReader {

inline constexpr const char* cameraRawNamespace = "http://ns.adobe.com/camera-raw-settings/1.0/";
inline constexpr const char* rdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Reads the file at `path`; `fileName` names it in errors. A file that cannot be read, is
// not well-formed XML or has no description with Camera Raw settings is `unreadable`; a
// preset type other than "Normal" is `notADevelopPreset`.
PresetFileReadResult read(const QString& path, const QString& fileName);
PresetFileReadResult readBytes(QByteArrayView bytes, const QString& fileName);

// A setting's text as a value: a number when strtod in the C locale reads all of it, the
// flags "True" and "False" (exactly so), else the text unchanged.
PresetValue valueOf(const QString& text);

}  // namespace XMPPresetReader
}  // namespace sorvela
