#pragma once

#include <QString>

#include <optional>

namespace sorvela {

// Moves files to the desktop's Trash (the freedesktop.org trash), from where the user can
// put them back.
namespace Trash {

// Moves `path` to the Trash and returns where it went; none when it could not be moved,
// in which case the file is where it was.
//
// The user's trash folders are made first when missing: without them Qt would otherwise
// "trash" into a folder relative to the working directory, which is no trash at all.
std::optional<QString> moveToTrash(const QString& path);

// The user's own trash folder ($XDG_DATA_HOME/Trash).
QString homeTrashFolder();

}  // namespace Trash
}  // namespace sorvela
