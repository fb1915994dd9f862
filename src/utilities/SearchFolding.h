#pragma once

#include <QString>
#include <QStringView>

namespace sorvela {

// Texts folded for a search that ignores case and diacritics: "Café" and "CAFE" fold to
// the same text, so a folded name contains a folded query exactly when the name matches
// the query the way a file manager's search does.
namespace SearchFolding {

QString fold(QStringView text);

}  // namespace SearchFolding
}  // namespace sorvela
