#pragma once

#include <QString>

namespace sorvela {

// Where the app keeps its things.
namespace AppPaths {

// The folder name used when the application has no name set (tests, tools).
inline constexpr const char* fallbackFolderName = "sorvela";

// Per-user data: edits, imported presets. Created on demand by the callers.
QString dataFolder();
// Per-user settings file folder.
QString configFolder();
// The system's temporary folder.
QString temporaryFolder();
// Read-only resources installed beside the executable ("resources").
QString resourceFolder();
// The file `name` in the resource folder.
QString resourcePath(const QString& name);

// Tests point the resource folder elsewhere; an empty path restores the default.
void setResourceFolderForTesting(const QString& path);

}  // namespace AppPaths
}  // namespace sorvela
