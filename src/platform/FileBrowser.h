#pragma once

#include <QString>

namespace sorvela {

// Shows files and folders in the desktop's file browser.
namespace FileBrowser {

// Opens the file browser on `path` (a folder, or the folder holding a file).
void reveal(const QString& path);

}  // namespace FileBrowser
}  // namespace sorvela
