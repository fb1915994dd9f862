#pragma once

#include <QColorSpace>

namespace sorvela {

// The colour space of the screen the main window is on. Images made for display are
// converted into it once, so drawing them costs no conversion. Starts as sRGB.
class DisplayColorSpace {
public:
    // Read by decoding threads, so it is guarded by a lock.
    static QColorSpace current();

    // Makes `space` current when it differs (by value) from the current one and
    // returns true; returns false when they are equal. The caller then empties the
    // caches of images drawn for the old space. An invalid space counts as sRGB, the
    // space of an unmanaged screen.
    static bool update(const QColorSpace& space);
};

}  // namespace sorvela
