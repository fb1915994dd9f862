#pragma once

#include <QString>

#include <functional>

namespace sorvela {

class ProcessLauncher;

// Shows files and folders in the desktop's file browser.
namespace FileBrowser {

// The folder that shows `path`: the path itself when it is a folder, else the folder
// holding it.
QString folder(const QString& path);

// Opens the file browser on the folder of `path` and calls `finished` on this thread with
// whether one took it. Nothing waits: `finished` may come later, and `launcher` must stay
// until it has.
void open(const QString& path, ProcessLauncher& launcher, std::function<void(bool opened)> finished);

// The same when nobody asks for the answer.
void reveal(const QString& path);

}  // namespace FileBrowser
}  // namespace sorvela
