#pragma once

#include <QString>

#include <optional>

namespace sorvela {

// Moves files to the desktop's Trash (the freedesktop.org trash), from where the user can
// put them back.
//
// A file on the volume of the user's home goes into the home trash ($XDG_DATA_HOME/Trash).
// A file on another volume (a card, a drive) goes into that volume's own trash: the
// administrator's shared "$topdir/.Trash/$uid" when there is one with the sticky bit set,
// else "$topdir/.Trash-$uid", made when missing. Trashing never copies across volumes and
// never falls back to removing: a file that cannot be trashed stays where it was.
namespace Trash {

// Moves `path` to the Trash and returns where it went; none when it could not be moved,
// in which case the file is where it was and `failureReason`, when given, receives the
// system's reason.
std::optional<QString> moveToTrash(const QString& path, QString* failureReason = nullptr);

// The user's own trash folder ($XDG_DATA_HOME/Trash).
QString homeTrashFolder();

// The trash folder a file at `path` would go into; none when its volume offers no
// usable trash (`failureReason` then says why).
std::optional<QString> trashFolder(const QString& path, QString* failureReason = nullptr);

}  // namespace Trash
}  // namespace sorvela
