/*
 * Renders a key combination in the desktop's native menu notation through QKeySequence.
 */
#include "views/common/Shortcuts.h"

#include <QKeySequence>

namespace sorvela::Shortcuts {

QString text(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

}  // namespace sorvela::Shortcuts
