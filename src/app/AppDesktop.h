#pragma once

#include "viewmodels/LibraryDesktop.h"

namespace sorvela {

// The desktop services the app gives its library: the folder panels, the alert sound, the
// share picker, ejecting, the mount table watcher and the usage statistics; what is left
// unset gets the library's own stand-ins.
LibraryDesktop makeAppDesktop();

}  // namespace sorvela
